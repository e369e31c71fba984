#pragma once
// The RPC dispatcher: turns a call under /datasnap/rest/TMetodosFH/ into a method invocation
// on the caller's session, checking parameters and access first.
#include "servidor/rpc/container.hpp"
#include "servidor/rpc/http.hpp"
#include "servidor/rpc/registro.hpp"
#include "servidor/rpc/sessoes.hpp"

namespace orvalis {

class Despachante {
public:
    Despachante(TServerContainer1& container, GerenciadorSessoes& sessoes, const Registro& registro)
        : container_(container), sessoes_(sessoes), registro_(registro) {}

    // Serves one call; never raises.
    Resposta Atender(const Requisicao& req);
    // True when the request names a method that does no I/O and may be served in place.
    bool Imediato(const Requisicao& req) const;

private:
    TServerContainer1& container_;
    GerenciadorSessoes& sessoes_;
    const Registro& registro_;
};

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
