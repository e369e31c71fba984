#pragma once
// Plain HTTP request and answer, as the listener hands them to the rest of the server (the
// networking library stays inside the listener).
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvalis {

struct Requisicao {
    std::string metodo;  // "GET", "POST", …
    std::string alvo;    // path and query, as sent
    std::string corpo;
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    std::string ip;      // the client's remote address
    unsigned short portaLocal = 0;  // the port the request arrived on

    // A header by name without regard to case; empty when absent.
    std::string Cabecalho(std::string_view nome) const;
};

struct Resposta {
    int status = 200;
    std::string corpo;
    std::string tipo = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> cabecalhos;
};

// Serves one request; calls `responder` exactly once, from any thread.
using ManipuladorHttp = std::function<void(Requisicao&& req, std::function<void(Resposta&&)> responder)>;

// The text safe inside HTML text or a quoted attribute (& < > " ' escaped).
std::string EscaparHtml(std::string_view s);

// "%XX" decoding of a path segment ("+" stays literal, as in paths).
std::string DecodificarUrl(std::string_view s);

}  // namespace orvalis
