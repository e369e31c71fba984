// Code page conversion of device bytes and of the text sent to devices. Device bytes always read
// as valid UTF-8; text written "exactly" reads back as the same text (nothing changed on the way);
// the UTF-8 cleaning gives valid UTF-8 and leaves valid text alone.
#include "paginas.hpp"

using namespace orvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider fdp(dados, tamanho);
    const CodePage& cp = fuzz::EscolherPagina(fdp);
    const std::string bytes = fdp.ConsumeRemainingBytesAsString();

    const std::string saneado = Utf8Saneado(bytes);
    ORVALIS_EXIGIR(Utf8Valido(saneado), "cleaned text is not valid UTF-8");
    if (Utf8Valido(bytes)) ORVALIS_EXIGIR(saneado == bytes, "valid UTF-8 changed by the cleaning");
    ORVALIS_EXIGIR(Utf8Valido(Latin1ParaUtf8(bytes)), "Latin-1 read is not valid UTF-8");

    const std::string lido = cp.ParaUtf8(bytes);
    ORVALIS_EXIGIR(Utf8Valido(lido), "device bytes in %s read as invalid UTF-8", cp.Nome().c_str());
    for (const std::string* texto : {&bytes, &lido}) {
        if (std::optional<std::string> enviado = cp.DeUtf8Exato(*texto))
            ORVALIS_EXIGIR(cp.ParaUtf8(*enviado) == *texto, "text written exactly in %s reads back changed", cp.Nome().c_str());
        (void)cp.DeUtf8(*texto);
    }
    return 0;
}
