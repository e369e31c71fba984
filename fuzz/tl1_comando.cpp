// The TL1 command codec: fuzzed values in a real command template. Whatever it accepts must keep
// the command's structure: the bytes sent hold no control character, the blocks (":"), fields
// (",") and names ("=") are those of the template, one ";" ends it, and each field holds exactly
// its value's bytes.
#include "drivers/tl1/comando.hpp"
#include "common/texto.hpp"
#include "paginas.hpp"

#include <vector>

using namespace orvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider fdp(dados, tamanho);
    const CodePage& cp = fuzz::EscolherPagina(fdp);
    // Takes the whole range, negatives included: -3 makes the template's PONID read "NA-NA--3-1",
    // which the target check below expects as well.
    const long long slot = fdp.ConsumeIntegral<long long>();
    const std::string olt = fdp.ConsumeRandomLengthString(64);
    const std::string serial = fdp.ConsumeRandomLengthString(300);
    const std::string nome = fdp.ConsumeRemainingBytesAsString();

    const char* kModelo = "ADD-ONU::OLTID=[OLT],PONID=NA-NA-[SLOT]-1:CTAG::AUTHTYPE=MAC,ONUID=[SERIAL],NAME=[NOME],ONUTYPE=AN5506-04-F1;";
    std::string comando;
    try {
        comando = tl1::MontarComando(kModelo, {tl1::Texto("OLT", olt), tl1::Numero("SLOT", slot), tl1::Texto("SERIAL", serial),
                                               tl1::Texto("NOME", nome)}, cp);
    } catch (const ErroValor&) {
        // Refusing a value is a valid outcome, so the run ends here; from this point on every
        // value counts as accepted.
        return 0;
    }
    std::string bytes;
    try {
        bytes = tl1::BytesDoComando(comando, cp);
    } catch (const ErroValor& e) {
        ORVALIS_EXIGIR(false, "a command built from accepted values is refused whole: %s", e.what());
    }
    // The loop variable is unsigned because accented bytes such as 0xE7 would be negative in a
    // signed char and fail the test against 32.
    for (unsigned char c : bytes) ORVALIS_EXIGIR(c >= 32 && c != 127, "byte 0x%02X sent", c);
    // find gives the first ";", so finding it in the last position also proves there is no other.
    ORVALIS_EXIGIR(bytes.find(';') == bytes.size() - 1, "the command does not end at its one \";\"");
    const std::vector<std::string> blocos = Dividir(bytes.substr(0, bytes.size() - 1), ':');
    // The empty blocks 1 and 4 come from the two "::" of the template. The size is tested first,
    // so the indexes stay in range.
    ORVALIS_EXIGIR(blocos.size() == 6 && blocos[0] == "ADD-ONU" && blocos[1].empty() && blocos[3] == "CTAG" && blocos[4].empty(),
                   "blocks changed: %s", bytes.c_str());
    const std::vector<std::string> alvo = Dividir(blocos[2], ','), campos = Dividir(blocos[5], ',');
    // Expected values are converted to the code page too, since the command is compared as bytes.
    // Dereferencing the result relies on MontarComando having refused text the page cannot hold.
    ORVALIS_EXIGIR(alvo.size() == 2 && alvo[0] == "OLTID=" + *cp.DeUtf8Exato(olt) &&
                       alvo[1] == "PONID=NA-NA-" + std::to_string(slot) + "-1",
                   "target block changed: %s", blocos[2].c_str());
    ORVALIS_EXIGIR(campos.size() == 4, "%zu fields", campos.size());
    const std::string esperados[] = {"AUTHTYPE=MAC", "ONUID=" + *cp.DeUtf8Exato(serial), "NAME=" + *cp.DeUtf8Exato(nome),
                                     "ONUTYPE=AN5506-04-F1"};
    for (size_t i = 0; i < 4; ++i) {
        ORVALIS_EXIGIR(campos[i] == esperados[i], "field %zu changed", i);
        // Equality alone would miss this: a serial "A=B" gives "ONUID=A=B" on both sides, yet
        // splits into three parts.
        ORVALIS_EXIGIR(Dividir(campos[i], '=').size() == 2, "field %zu has another \"=\"", i);
    }
    return 0;
}
