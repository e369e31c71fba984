#pragma once
// The session's management-database connection as the xnm and alarm methods use it: opened on
// the first call that needs it, dropped when a call fails on it.
#include "common/log.hpp"
#include "servidor/methods/contexto.hpp"

#include <exception>
#include <string>

namespace orvalis {

// Connects the session's management-database connection to server idServidor.
inline bool ConectaBancoXNM(TMetodosFH& c, int idServidor, std::string& Erro) {
    auto s = c.Banco().Obter();
    return c.Xnm().Conectar(*s, c.Container().Config().informixOdbc, idServidor, Erro);
}

// The shape of the methods that read a management database: a raised error gives the fixed
// message and a log line, and drops the connection.
template <class R, class Corpo>
R NoBancoXNM(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem, R falha, Corpo&& corpo) {
    try {
        return corpo();
    } catch (const std::exception& e) {
        c.Xnm().Fechar();  // the next call reconnects rather than reuse a connection in doubt
        Erro = mensagem;
        SalvarLog(std::string("Erro [") + metodo + "]: " + MensagemErro(e));
        return falha;
    }
}

}  // namespace orvalis
