#pragma once
// The session's management-database connection as the xnm and alarm methods use it: opened on
// the first call that needs it, dropped when a call fails on it.
#include "common/log.hpp"
#include "drivers/comum/chamada_externa.hpp"
#include "servidor/methods/contexto.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvalis {

// A management database that refused or dropped the connection. Its text (the server's address,
// how far the handshake went) tells administrators what to fix; any other caller gets the
// method's fixed message, and the log keeps the text.
struct FalhaConexaoXNM : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A management database's own text for the caller: as it is for administrators, otherwise the
// method's fixed message. The log gets it in every case.
inline std::string ErroXnmParaQuem(TMetodosFH& c, const char* metodo, const std::string& texto, const std::string& mensagem) {
    SalvarLog(std::string("Erro [") + metodo + "]: " + texto);
    return c.Chamada().identidade.administrador ? texto : mensagem;
}

// Points the session's management-database connection at server idServidor: the server's row is
// read on a lease of the system database that is given back before the management database is
// reached, so a silent management server keeps no system connection from other users. False with
// `Erro` set when there is no such server; a connection the database refuses raises
// FalhaConexaoXNM (see NoBancoXNM).
inline bool ConectaBancoXNM(TMetodosFH& c, int idServidor, std::string& Erro) {
    NotarDestino("gerencia", idServidor);
    std::optional<DestinoXNM> destino;
    try {
        auto s = c.Banco().ObterLeitura();
        destino = LerDestinoXNM(*s, c.Container().Config(), idServidor, Erro);
    } catch (const std::exception& e) {
        c.Xnm().Fechar();
        Erro = "Erro ao conectar banco de dados XNM";
        SalvarLog(std::string("Erro [ConectaBancoXNM]: ") + MensagemErro(e));
        return false;
    }
    if (!destino) {
        c.Xnm().Fechar();  // a connection left from another server must not answer for this one
        return false;
    }
    std::string texto;
    if (!c.Xnm().Conectar(*destino, texto)) throw FalhaConexaoXNM(texto);
    return true;
}

// The shape of the methods that read a management database: a raised error gives the fixed
// message and a log line, and drops the connection; a refused connection's own text goes to
// administrators (ErroXnmParaQuem).
template <class R, class Corpo>
R NoBancoXNM(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem, R falha, Corpo&& corpo) {
    try {
        return corpo();
    } catch (const FalhaConexaoXNM& e) {
        c.Xnm().Fechar();
        Erro = ErroXnmParaQuem(c, metodo, e.what(), mensagem);
        return falha;
    } catch (const std::exception& e) {
        c.Xnm().Fechar();  // the next call reconnects rather than reuse a connection in doubt
        Erro = mensagem;
        SalvarLog(std::string("Erro [") + metodo + "]: " + MensagemErro(e));
        return falha;
    }
}

}  // namespace orvalis
