// The command-line codec: fuzzed values in a real command template. Whatever it accepts must
// leave the line as the template built it: the bytes typed at the OLT hold no line break, control
// character or "?", each word value is exactly one word (its own bytes) at its place, and the
// phrase at the end of the line is the rest of it.
#include "drivers/cli/comando.hpp"
#include "common/texto.hpp"
#include "paginas.hpp"

#include <vector>

using namespace orvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider fdp(dados, tamanho);
    const CodePage& cp = fuzz::EscolherPagina(fdp);
    const long long slot = fdp.ConsumeIntegral<long long>();
    const std::string usuario = fdp.ConsumeRandomLengthString(300);
    const std::string senha = fdp.ConsumeRandomLengthString(300);
    const std::string descricao = fdp.ConsumeRemainingBytesAsString();

    // 0:set 1:onu 2:user 3:<slot> 4:name 5:<usuario> 6:pwd 7:<senha> 8:desc 9..:<descricao>
    const char* kModelo = "set onu user %d name %s pwd %s desc %s";
    std::string comando;
    try {
        comando = cli::MontarComando(kModelo, {cli::Numero("Slot", slot), cli::Palavra("Usuario", usuario),
                                               cli::Palavra("Senha", senha), cli::Frase("Descricao", descricao)}, cp);
    } catch (const ErroValor&) {
        return 0;  // refused, naming the field: nothing would be sent
    }
    std::string bytes;
    try {
        bytes = cli::BytesDaLinha("comando", comando, cp);
    } catch (const ErroValor& e) {
        ORVALIS_EXIGIR(false, "a command built from accepted values is refused whole: %s", e.what());
    }
    for (unsigned char c : bytes)
        ORVALIS_EXIGIR(c >= 32 && c != 127 && c != '?', "byte 0x%02X typed at the OLT", c);
    const std::vector<std::string> p = Dividir(bytes, ' ');
    ORVALIS_EXIGIR(p.size() >= 9, "%zu words", p.size());
    ORVALIS_EXIGIR(p[0] == "set" && p[1] == "onu" && p[2] == "user" && p[4] == "name" && p[6] == "pwd" && p[8] == "desc",
                   "the template's words moved: %s", bytes.c_str());
    ORVALIS_EXIGIR(p[3] == std::to_string(slot), "slot");
    ORVALIS_EXIGIR(p[5] == *cp.DeUtf8Exato(usuario), "the user is not one word at its place");
    ORVALIS_EXIGIR(p[7] == *cp.DeUtf8Exato(senha), "the password is not one word at its place");
    const size_t inicioFrase = bytes.find(" desc ", p[0].size() + p[1].size() + p[2].size() + p[3].size() + p[4].size() +
                                                        p[5].size() + p[6].size() + p[7].size() + 7);
    ORVALIS_EXIGIR(inicioFrase != std::string::npos && bytes.substr(inicioFrase + 6) == *cp.DeUtf8Exato(descricao),
                   "the phrase is not the rest of the line");
    return 0;
}
