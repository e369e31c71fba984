// An HTTP request as a client sends it: parsed as the listener parses it (the same parser
// settings, in pieces), then what the dispatcher reads of it: the method's path and its
// URL-encoded segments, the headers, and the JSON body or the segments as the inputs of every
// declared type. A malformed call must end as a refusal (ErroChamada: 400), never otherwise.
#include "apoio.hpp"
#include "common/texto.hpp"
#include "servidor/rpc/despachante.hpp"
#include "servidor/rpc/http.hpp"
#include "servidor/rpc/registro.hpp"

#include <boost/beast/http.hpp>
#include <boost/json.hpp>

using namespace orvalis;
namespace http = boost::beast::http;

namespace {

constexpr TipoParam kTipos[] = {TipoParam::Texto, TipoParam::Inteiro, TipoParam::Booleano, TipoParam::DataHora, TipoParam::DataSets};

void Entrada(const boost::json::value& v, TipoParam tipo) {
    try {
        switch (tipo) {
            case TipoParam::Texto: (void)ContarCaracteres(conv::Texto(v)); break;
            case TipoParam::Inteiro: (void)conv::Inteiro(v); break;
            case TipoParam::Booleano: (void)conv::Booleano(v); break;
            case TipoParam::DataHora: (void)conv::Data(v); break;
            case TipoParam::DataSets: (void)conv::DataSets(v); break;
        }
    } catch (const ErroChamada&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider fdp(dados, tamanho);
    const size_t pedaco = fdp.ConsumeIntegralInRange<size_t>(1, 512);
    const std::string bytes = fdp.ConsumeRemainingBytesAsString();

    http::request_parser<http::string_body> parser;
    parser.body_limit(1024 * 1024);
    parser.header_limit(64 * 1024);
    parser.eager(false);
    // as the listener does: what was read so far is given to the parser, what it leaves is kept
    // and given again with the next piece
    boost::beast::error_code ec;
    std::string buffer;
    size_t lido = 0;
    while (!parser.is_done()) {
        const bool novo = lido < bytes.size();
        if (novo) buffer.append(bytes, lido, pedaco), lido += pedaco;
        const size_t antes = buffer.size();
        while (!buffer.empty() && !parser.is_done()) {
            const size_t n = parser.put(boost::asio::buffer(buffer), ec);
            buffer.erase(0, n);
            if (ec == http::error::need_more) {
                ec = {};
                break;
            }
            if (ec) return 0;
            if (n == 0) break;
        }
        if (!novo && buffer.size() == antes) break;
    }
    if (ec || !parser.is_done()) return 0;

    auto msg = parser.release();
    Requisicao req;
    req.metodo = std::string(msg.method_string());
    req.alvo = std::string(msg.target());
    req.corpo = std::move(msg.body());
    for (const auto& campo : msg) req.cabecalhos.emplace_back(std::string(campo.name_string()), std::string(campo.value()));
    (void)req.Cabecalho("Pragma");
    (void)req.Cabecalho("authorization");

    RotaRpc rota = AnalisarRota(req.alvo);
    if (!rota.valida) return 0;
    for (size_t i = 0; i < rota.segmentos.size(); ++i) {
        try {
            Entrada(conv::DeSegmento(rota.segmentos[i], kTipos[i % 5]), kTipos[i % 5]);
        } catch (const ErroChamada&) {
        }
    }
    std::string_view corpo = Aparar(req.corpo);
    if (corpo.empty()) return 0;
    boost::json::error_code erro;
    boost::json::value v = boost::json::parse(corpo, erro);
    if (erro || !v.is_array()) return 0;
    size_t i = 0;
    for (const auto& x : v.get_array()) Entrada(x, kTipos[i++ % 5]);
    return 0;
}
