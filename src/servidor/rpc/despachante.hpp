#pragma once
// The RPC dispatcher: turns a call under /datasnap/rest/TMetodosFH/ into a method invocation
// on the caller's session, checking parameters and access first.
#include "servidor/rpc/container.hpp"
#include "servidor/rpc/http.hpp"
#include "servidor/rpc/registro.hpp"
#include "servidor/rpc/sessoes.hpp"

#include <boost/json/value.hpp>

#include <atomic>
#include <variant>

namespace orvalis {

struct RotaRpc;

// A call whose parameters and access were checked, ready to run its body.
struct ChamadaPreparada {
    const Metodo* metodo = nullptr;
    std::vector<boost::json::value> entradas;
    ContextoChamada contexto;
    GerenciadorSessoes::Sessao sessao;
};

class Despachante {
public:
    Despachante(TServerContainer1& container, GerenciadorSessoes& sessoes, const Registro& registro,
                size_t maxBytesEmAnalise = 8 * 1024 * 1024)
        : container_(container), sessoes_(sessoes), registro_(registro), maxBytesEmAnalise_(maxBytesEmAnalise) {}

    // Serves one call; never raises.
    Resposta Atender(const Requisicao& req);
    // The first half of Atender: route, parameters, key and access. Answers the refusal, or
    // the call ready to run (on whatever thread suits the method).
    std::variant<Resposta, ChamadaPreparada> Preparar(const Requisicao& req);
    // The second half: runs the body on the caller's session; never raises.
    Resposta Executar(ChamadaPreparada& chamada);
    // True when the request names a method that does no I/O and may be served in place.
    bool Imediato(const Requisicao& req) const;

private:
    std::vector<boost::json::value> LerEntradas(const Metodo& m, const Requisicao& req, const RotaRpc& rota);

    TServerContainer1& container_;
    GerenciadorSessoes& sessoes_;
    const Registro& registro_;
    // Request bodies being parsed at this moment, in bytes: a burst of large bodies is refused
    // (503) rather than parsed all at once.
    const size_t maxBytesEmAnalise_;
    std::atomic<size_t> bytesEmAnalise_{0};
};

// An answer with the given status and {"error": mensagem}.
Resposta RespostaErro(int status, const std::string& mensagem);

// The method named by a /datasnap/rest/TMetodosFH/<Metodo>[/p1/p2…] path, its path parameters
// and whether the path is of that form at all.
struct RotaRpc {
    bool valida = false;
    std::string classe;
    std::string metodo;
    std::vector<std::string> segmentos;
};
RotaRpc AnalisarRota(std::string_view alvo);

}  // namespace orvalis
