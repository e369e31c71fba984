#pragma once
// A client of the server as an application holds one: one keep-alive connection, its client
// session sent back (Pragma dssession), each call timed and recorded in the run's diary, and the
// answer-level invariant checked on every call: an answer always comes (unless the server was
// down when the call was sent), and no 5xx other than the documented 503.
#include "rede/diario.hpp"
#include "support/cliente_http.hpp"

#include <boost/json.hpp>

#include <atomic>
#include <memory>
#include <string>

namespace orvalis::rede {

// Whether the server is meant to answer: false from just before it is stopped until it answers
// again; calls sent then may find no one.
struct EstadoServidor {
    std::atomic<bool> noAr{false};
    std::atomic<double> paradoEm{-1};  // when the last stop began (diary time)
};

struct RespostaRpc {
    int status = 0;  // 0: no answer
    boost::json::value corpo;
    double ms = 0;
    // The "result" array of a 200 answer (empty otherwise).
    const boost::json::array& Resultado() const;
};

class ClienteRpc {
public:
    ClienteRpc(unsigned short porta, Diario& diario, const EstadoServidor& estado, int esperaS = 60)
        : porta_(porta), diario_(diario), estado_(estado), esperaS_(esperaS) {}

    RespostaRpc Chamar(const std::string& metodo, const boost::json::array& parametros);
    // Drops the connection and the client session (as a restarted application would).
    void Esquecer() {
        conexao_.reset();
        sessao_.clear();
    }

private:
    unsigned short porta_;
    Diario& diario_;
    const EstadoServidor& estado_;
    int esperaS_;
    std::unique_ptr<teste::ConexaoHttp> conexao_;
    int usos_ = 0;  // answers received on the current connection
    std::string sessao_;
};

}  // namespace orvalis::rede
