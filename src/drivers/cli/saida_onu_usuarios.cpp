/*
 * Cuts account lines at fixed character positions chosen by firmware family. Lines up to and
 * including the first dashed rule are heading, and those after it become rows.
 */
#include "drivers/cli/saida_onu_usuarios.hpp"

#include "common/texto.hpp"

namespace orvalis::cli {

const FormaTabela kFormaUsuarios{
    {{"item", TipoCampo::Inteiro}, {"login", TipoCampo::Texto, 20}, {"senha", TipoCampo::Texto, 40}, {"grupo", TipoCampo::Texto, 30}},
    "item"};

bool LerUsuarios(const LinhasSaida& linhas, TVersao versao, Tabela& tabela) {
    if (!Contem(TextoSaida(linhas), "NAME")) return false;
    LinhasSaida l = SemLinhasVazias(linhas);
    // Removed after the blank lines, so that a trailing blank line is not taken for the prompt.
    if (!l.empty()) l.pop_back();  // the prompt
    struct Colunas {
        int login, loginFim, senha, senhaFim, grupo, grupoFim;
    };
    // With RP1000 the login starts one column later and ends 17 later, so the next fields move by
    // 17: senha from 23 to 40, grupo from 56 to 73.
    const Colunas c = versao == TVersao::RP1000 ? Colunas{7, 38, 40, 71, 73, 82} : Colunas{6, 21, 23, 54, 56, 65};
    bool corpo = false;
    for (const auto& linha : l) {
        if (!corpo) {
            corpo = Contem(linha, "-----------------------------------");
            continue;
        }
        tabela.Adicionar({InteiroOLT(Campo(linha, 1, 3)), Campo(linha, c.login, c.loginFim), Campo(linha, c.senha, c.senhaFim),
                          Campo(linha, c.grupo, c.grupoFim)});
    }
    return !l.empty();
}

}  // namespace orvalis::cli
