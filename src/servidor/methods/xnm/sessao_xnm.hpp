#pragma once
// The session's management-database connection as the xnm and alarm methods use it: opened on
// the first call that needs it, dropped when a call fails on it.
#include "common/log.hpp"
#include "drivers/comum/chamada_externa.hpp"
#include "servidor/methods/contexto.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orvalis {

// Points the session's management-database connection at server idServidor: the server's row is
// read on a lease of the system database that is given back before the management database is
// reached, so a silent management server keeps no system connection from other users.
inline bool ConectaBancoXNM(TMetodosFH& c, int idServidor, std::string& Erro) {
    NotarDestino("gerencia", idServidor);
    try {
        std::optional<DestinoXNM> destino;
        {
            auto s = c.Banco().ObterLeitura();
            destino = LerDestinoXNM(*s, c.Container().Config(), idServidor, Erro);
        }
        if (!destino) {
            c.Xnm().Fechar();  // a connection left from another server must not answer for this one
            return false;
        }
        return c.Xnm().Conectar(*destino, Erro);
    } catch (const std::exception& e) {
        c.Xnm().Fechar();
        Erro = "Erro ao conectar banco de dados XNM";
        SalvarLog(std::string("Erro [ConectaBancoXNM]: ") + MensagemErro(e));
        return false;
    }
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
