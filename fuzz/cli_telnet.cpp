// The telnet layer of the command-line session on the bytes an OLT sends: negotiation,
// sub-negotiation and IAC escaping mixed with text in the device's code page, cut anywhere as a
// socket delivers it. Read piece by piece it must give the same text, and answer the same
// negotiation, as read in one piece: the protocol's state and a character cut between two
// reads both carry over.
#include "apoio.hpp"
#include "drivers/cli/telnet.hpp"
#include "support/transporte_roteiro.hpp"

using namespace orvalis;

namespace {

struct Leitura {
    std::string texto;
    std::string respondido;  // what the client sent back (its negotiation answers)
};

Leitura Ler(const CodePage& cp, const std::string& bytes, size_t tamanhoPedaco) {
    auto roteiro = std::make_unique<teste::TransporteRoteiro>();
    teste::TransporteRoteiro& t = *roteiro;
    for (size_t i = 0; i < bytes.size(); i += tamanhoPedaco) t.Dados(bytes.substr(i, tamanhoPedaco));
    cli::ClienteTelnet c(std::move(roteiro));
    c.DefinirCodePage(cp);
    c.Conectar("olt", 23, 1);
    Leitura r;
    while (c.Receber(r.texto, 0) == cli::ClienteTelnet::Recebido::Texto) {
    }
    for (const auto& e : t.enviados) r.respondido += e;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider fdp(dados, tamanho);
    static const char* const kPaginas[] = {"WINDOWS-1252", "UTF-8", "GBK", "SHIFT_JIS"};
    static const CodePage kCodePages[] = {CodePage(kPaginas[0]), CodePage(kPaginas[1]), CodePage(kPaginas[2]),
                                          CodePage(kPaginas[3])};
    const CodePage& cp = kCodePages[fdp.ConsumeIntegralInRange<int>(0, 3)];
    const size_t tamanhoPedaco = fdp.ConsumeIntegralInRange<size_t>(1, 16);
    const std::string bytes = fdp.ConsumeRemainingBytesAsString();

    const Leitura pedacos = Ler(cp, bytes, tamanhoPedaco);
    const Leitura inteiro = Ler(cp, bytes, bytes.size() + 1);
    ORVALIS_EXIGIR(Utf8Valido(pedacos.texto), "text read from %s is not UTF-8", cp.Nome().c_str());
    ORVALIS_EXIGIR(pedacos.texto == inteiro.texto, "text read in pieces of %zu (%s) differs from text read at once",
                   tamanhoPedaco, cp.Nome().c_str());
    ORVALIS_EXIGIR(pedacos.respondido == inteiro.respondido, "negotiation answered differently in pieces of %zu",
                   tamanhoPedaco);
    return 0;
}
