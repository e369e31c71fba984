/*
 * Refuses over-long texts, opens and tests the session a command runs on, and wraps the table a
 * driver fills as a listing's answer.
 */
#include "servidor/methods/cli/sessao_cli.hpp"

#include "dominio/conexoes.hpp"
#include "servidor/rpc/registro.hpp"

namespace orvalis {

void LimitarTextos(std::initializer_list<std::string_view> textos, size_t maximo) {
    for (auto t : textos)
        if (t.size() > maximo) throw ErroChamada(400, "Texto maior que " + std::to_string(maximo) + " caracteres");
}

bool AbreCLI(TMetodosFH& c, int uoID, cli::TCLI& CLI, std::string& Erro) {
    // The && keeps the order: the connection is tested only once ConectaCLI has prepared it.
    return ConectaCLI(c.Banco(), CodePage(c.Container().Config().codePage), uoID, CLI, Erro) && CLI.TestaConexao(Erro);
}

std::optional<TFDJSONDataSets> ListagemCLI(TMetodosFH& c, const char* metodo, int uoID, std::string& Erro, const std::string& mensagem,
                                           const std::function<bool(cli::TCLI&, Tabela&)>& operacao) {
    using R = std::optional<TFDJSONDataSets>;
    // R is itself an optional: the lambda's nullopt is the outer one, meaning driver failure, and
    // makes OperacaoCLI copy LastError.
    return OperacaoCLI<R>(c, metodo, uoID, Erro, mensagem, std::nullopt, [&](cli::TCLI& s) -> std::optional<R> {
        Tabela TabelaAux2("TabelaAux2");
        if (!operacao(s, TabelaAux2)) return std::nullopt;
        TabelaAux2.DefinirNome("TabelaAux2");
        return R(TFDJSONDataSets(std::move(TabelaAux2)));
    });
}

}  // namespace orvalis
