// The WebSocket frames a callback listener sends, read by the server's side of the stream with
// the listener's settings (frame parsing, masking, fragments, control frames, the size limit),
// each message then read as an answer. No message taken may pass the limit.
#include "apoio.hpp"
#include "servidor/callback/mensagem.hpp"
#include "servidor/callback/sessao_ws.hpp"

#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

using namespace orvalis;
namespace beast = boost::beast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    // the handshake is fixed: what is fuzzed is what follows it
    static const std::string kAbertura =
        "GET /callback HTTP/1.1\r\nHost: orvalis\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    boost::asio::io_context ioc;
    beast::test::stream servidor(ioc), cliente(ioc);
    servidor.connect(cliente);
    servidor.append(kAbertura);
    servidor.append(fuzz::Texto(dados, tamanho));
    servidor.close_remote();  // the bytes end: a read past them meets the end of the stream

    beast::websocket::stream<beast::test::stream&> ws(servidor);
    ws.read_message_max(SessaoWs::kMaximoResposta);
    beast::error_code erro;
    ws.accept(erro);
    ORVALIS_EXIGIR(!erro, "the fixed handshake was refused: %s", erro.message().c_str());
    for (beast::flat_buffer entrada; !erro; entrada.consume(entrada.size())) {
        ws.read(entrada, erro);
        if (erro) break;
        ORVALIS_EXIGIR(entrada.size() <= SessaoWs::kMaximoResposta, "a message of %zu bytes was taken", entrada.size());
        (void)LerRespostaCliente(beast::buffers_to_string(entrada.data()));
    }
    return 0;
}
