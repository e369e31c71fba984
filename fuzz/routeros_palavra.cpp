// The RouterOS word encoding: fuzzed attribute values in a request. Whatever the client sends
// must be, read back with the protocol's length prefixes, exactly the request's words (each in
// the code page), then the tag and the empty word that ends the sentence: a value never becomes
// a word of its own nor swallows the next one.
#include "drivers/comum/valor_recusado.hpp"
#include "drivers/routeros/ros_api.hpp"
#include "paginas.hpp"

#include <memory>
#include <vector>

using namespace orvalis;

namespace {

// Keeps what is sent; the router never answers (the request is sent without waiting).
class Gravador : public Transporte {
public:
    std::string enviado;
    bool Conectar(const Destino&, std::string&) override { return true; }
    bool Enviar(std::string_view dados) override { return enviado.append(dados), true; }
    Leitura Receber(std::string&, int) override { return Leitura::Fechado; }
    void Fechar() override {}
    bool Conectado() const override { return true; }
    const std::string& UltimoErro() const override { return erro_; }

private:
    std::string erro_;
};

// The words of a sentence by the protocol's length prefixes, written here apart from the client.
bool LerPalavras(const std::string& s, std::vector<std::string>& palavras) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[i + k])); };
        uint32_t n;
        size_t prefixo;
        if (b(0) < 0x80) n = b(0), prefixo = 1;
        else if (b(0) < 0xC0) prefixo = 2;
        else if (b(0) < 0xE0) prefixo = 3;
        else if (b(0) < 0xF0) prefixo = 4;
        else if (b(0) == 0xF0) prefixo = 5;
        else return false;
        if (i + prefixo > s.size()) return false;
        if (prefixo == 2) n = ((b(0) & 0x3F) << 8) | b(1);
        if (prefixo == 3) n = ((b(0) & 0x1F) << 16) | (b(1) << 8) | b(2);
        if (prefixo == 4) n = ((b(0) & 0x0F) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
        if (prefixo == 5) n = (b(1) << 24) | (b(2) << 16) | (b(3) << 8) | b(4);
        i += prefixo;
        if (n > s.size() - i) return false;
        palavras.push_back(s.substr(i, n));
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider fdp(dados, tamanho);
    const CodePage& cp = fuzz::EscolherPagina(fdp);
    std::vector<std::string> pedido{"/ppp/secret/set", "=numbers=" + fdp.ConsumeRandomLengthString(64)};
    // long values too: the length prefix grows past one byte at 128 and past two at 16384
    const size_t repetir = fdp.ConsumeIntegralInRange<size_t>(1, 300);
    std::string comentario = fdp.ConsumeRandomLengthString(400), longo;
    for (size_t k = 0; k < repetir && longo.size() < 70000; ++k) longo += comentario;
    pedido.push_back("=comment=" + longo);
    pedido.push_back("=password=" + fdp.ConsumeRemainingBytesAsString());

    auto gravador = std::make_unique<Gravador>();
    Gravador* g = gravador.get();
    routeros::TRosApiClient cliente(std::move(gravador));
    cliente.DefinirCodePage(cp);
    try {
        cliente.Query(pedido, false);
    } catch (const ErroValor&) {
        ORVALIS_EXIGIR(g->enviado.empty(), "a refused request was partly sent");
        return 0;
    }
    std::vector<std::string> palavras;
    ORVALIS_EXIGIR(LerPalavras(g->enviado, palavras), "the sentence sent cannot be read back");
    ORVALIS_EXIGIR(palavras.size() == pedido.size() + 2, "%zu words sent for %zu", palavras.size(), pedido.size() + 2);
    for (size_t i = 0; i < pedido.size(); ++i)
        ORVALIS_EXIGIR(palavras[i] == *cp.DeUtf8Exato(pedido[i]), "word %zu changed", i);
    ORVALIS_EXIGIR(palavras[pedido.size()] == ".tag=0001" && palavras.back().empty(), "tag or end of sentence changed");
    return 0;
}
