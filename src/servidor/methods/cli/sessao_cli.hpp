#pragma once
// The shape every command-line method shares: a fresh telnet session to the OLT of one grant
// per call, logged in and tested before the driver operation runs, and ended when the call
// ends (the session object lives on the stack of the call, whatever way it leaves).
#include "drivers/cli/cli.hpp"
#include "servidor/methods/contexto.hpp"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace orvalis {

// Caller texts longer than any OLT field they may fill are refused (HTTP 400) before anything runs.
void LimitarTextos(std::initializer_list<std::string_view> textos, size_t maximo = 128);

// ConectaCLI (the grant's OLT, dominio/conexoes.hpp) then TestaConexao (connect, log in,
// privileged mode, firmware family).
bool AbreCLI(TMetodosFH& c, int uoID, cli::TCLI& CLI, std::string& Erro);

// An action or query: the session, then `operacao`; a driver failure puts the session's
// LastError in `Erro`; an error raised is logged and answered with `mensagem`.
template <class R>
R OperacaoCLI(TMetodosFH& c, const char* metodo, int uoID, std::string& Erro, const std::string& mensagem, R falha,
              const std::function<std::optional<R>(cli::TCLI&)>& operacao) {
    Erro.clear();
    return Protegido(metodo, &Erro, mensagem, falha, [&]() -> R {
        cli::TCLI sessao;
        if (!AbreCLI(c, uoID, sessao, Erro)) return falha;
        std::optional<R> r = operacao(sessao);
        if (r) return *r;
        Erro = sessao.LastError;
        return falha;
    });
}

// A listing: the driver fills the table, answered in a container as "TabelaAux2".
std::optional<TFDJSONDataSets> ListagemCLI(TMetodosFH& c, const char* metodo, int uoID, std::string& Erro, const std::string& mensagem,
                                           const std::function<bool(cli::TCLI&, Tabela&)>& operacao);

}  // namespace orvalis
