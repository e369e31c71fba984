#include "servidor/methods/cli/sessao_cli.hpp"

#include "common/cifra.hpp"
#include "sql/sistema.hpp"

namespace orvalis {

void DadosConexaoDaOlt(TMetodosFH& c, const Tabela& olt, cli::TCLI& CLI) {
    CLI.DadosConexao = {olt.Texto(0, "ANM2K_OLT_IP2"), int(olt.Inteiro(0, "TELNET_PORTA")), olt.Texto(0, "TELNET_LOGIN"),
                        DecifrarSenha(olt.Texto(0, "TELNET_SENHA")), DecifrarSenha(olt.Texto(0, "TELNET_SENHA_EN"))};
    CLI.DefinirCodePage(CodePage(c.Container().Config().codePage));
}

bool ConectaCLI(TMetodosFH& c, int uoID, cli::TCLI& CLI, std::string& Erro) {
    try {
        Tabela t;
        {
            auto s = c.Banco().Obter();
            t = Consultar(*s, sql::sistema::cli::conexao_da_concessao, {uoID});
        }
        if (t.Vazia()) {
            Erro = "OLT não localizadao!";
            return false;
        }
        DadosConexaoDaOlt(c, t, CLI);
        return true;
    } catch (const std::exception& e) {
        Erro = "Erro ao conectar CLI OLT";
        SalvarLog(std::string("Erro [ConectaCLI]: ") + e.what());
        return false;
    }
}

bool AbreCLI(TMetodosFH& c, int uoID, cli::TCLI& CLI, std::string& Erro) {
    return ConectaCLI(c, uoID, CLI, Erro) && CLI.TestaConexao(Erro);
}

std::optional<TFDJSONDataSets> ListagemCLI(TMetodosFH& c, const char* metodo, int uoID, std::string& Erro, const std::string& mensagem,
                                           const std::function<bool(cli::TCLI&, Tabela&)>& operacao) {
    using R = std::optional<TFDJSONDataSets>;
    return OperacaoCLI<R>(c, metodo, uoID, Erro, mensagem, std::nullopt, [&](cli::TCLI& s) -> std::optional<R> {
        Tabela TabelaAux2("TabelaAux2");
        if (!operacao(s, TabelaAux2)) return std::nullopt;
        TabelaAux2.DefinirNome("TabelaAux2");
        return R(TFDJSONDataSets(std::move(TabelaAux2)));
    });
}

}  // namespace orvalis
