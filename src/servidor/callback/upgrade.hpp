#pragma once
// What the HTTP listener hands over when a request asks to become a WebSocket on the callback
// path: the connection's socket and the request that asked for the upgrade.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <string>

namespace orvalis {

struct PedidoUpgrade {
    boost::asio::ip::tcp::socket socket;
    boost::beast::http::request<boost::beast::http::string_body> requisicao;
    std::string ip;
};

// True for the path the callback channels listen on ("/datasnap/callback", any case, with or
// without a query).
bool EhCaminhoCallback(std::string_view alvo);

}  // namespace orvalis
