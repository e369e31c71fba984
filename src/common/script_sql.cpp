/*
 * Splits an SQL script into single statements, runs them on a session with a commit after each,
 * and creates a Firebird database filled from a schema script. The split is complete before the
 * first statement runs.
 */
#include "common/script_sql.hpp"

#include "common/banco.hpp"
#include "common/texto.hpp"

#include <soci/soci.h>

namespace orvalis {

std::vector<std::string> ComandosScript(std::string_view script) {
    std::vector<std::string> comandos;
    std::string terminador = ";";
    std::string atual;
    for (const std::string& linhaBruta : Linhas(script)) {
        std::string_view linha = Aparar(linhaBruta);
        // Blank and comment lines are dropped only between statements; once a statement has begun
        // they stay in its text.
        if (atual.empty() && (linha.empty() || linha.starts_with("--"))) continue;
        atual += linhaBruta;
        atual += '\n';
        std::string_view comando = Aparar(atual);
        if (!comando.ends_with(terminador)) continue;
        comando.remove_suffix(terminador.size());
        comando = Aparar(comando);
        // SET TERM changes the terminator and is not sent to the engine.
        if (IgualSemCaixa(comando.substr(0, 9), "SET TERM ")) {
            // With ";" current, "SET TERM ^ ;" loses its last ";" and leaves "^", which then ends
            // statements until another SET TERM.
            terminador = std::string(Aparar(comando.substr(9)));
        } else if (!comando.empty()) {
            comandos.emplace_back(comando);
        }
        atual.clear();
    }
    // A last statement without a terminator is still returned.
    if (!Aparar(atual).empty()) comandos.emplace_back(Aparar(atual));
    return comandos;
}

void ExecutarScript(soci::session& sessao, std::string_view script) {
    for (const std::string& comando : ComandosScript(script)) {
        sessao << comando;
        sessao.commit();
    }
}

void CriarBancoSistema(const std::string& caminho, const std::string& usuario, const std::string& senha,
                       std::string_view esquema) {
    CriarBancoFirebird(caminho, usuario, senha);
    auto sessao = AbrirSessao("firebird", ConexaoFirebird(caminho, usuario, senha));
    ExecutarScript(*sessao, esquema);
}

}  // namespace orvalis
