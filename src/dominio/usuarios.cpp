/*
 * Adds a user only when the lookup by login comes back empty, so a taken login uses up no ID; the
 * password passes through CifrarSenha before the insert.
 */
#include "dominio/usuarios.hpp"

#include "common/banco.hpp"
#include "common/cifra.hpp"
#include "common/firebird.hpp"
#include "sql/sistema.hpp"

namespace orvalis {

int IncluirUsuario(soci::session& sessao, const std::string& nome, const std::string& login, const std::string& senha,
                   bool administrador) {
    if (!Consultar(sessao, sql::sistema::usuarios::por_login, {login}).Vazia()) return 0;
    int id = ProximoId(sessao, "usuarios");
    Executar(sessao, sql::sistema::usuarios::incluir, {id, nome, login, CifrarSenha(senha), administrador ? 1 : 0});
    return id;
}

}  // namespace orvalis
