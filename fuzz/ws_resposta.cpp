// The payload of a WebSocket frame a callback listener sends back: read as an answer to one of
// our frames, or ignored. An answer taken must carry its frame number and a JSON text that reads
// back; whether it stops the channel is then decided on that text.
#include "apoio.hpp"
#include "servidor/callback/mensagem.hpp"

#include <boost/json.hpp>

using namespace orvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const std::string_view payload = fuzz::Texto(dados, tamanho);
    std::optional<RespostaCliente> r = LerRespostaCliente(payload);
    if (!r) return 0;
    boost::json::error_code erro;
    (void)boost::json::parse(r->resposta, erro);
    ORVALIS_EXIGIR(!erro, "an answer taken is not JSON: %s", r->resposta.c_str());
    // the answer's own text decides; a frame number never asks to stop
    (void)PedeCancelar(r->resposta);
    return 0;
}
