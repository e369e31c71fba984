#include "dominio/chaves.hpp"

#include "sql/sistema.hpp"

namespace orvalis {

Identidade IdentidadeDaChave(PoolBanco& banco, const std::string& chave) {
    Identidade id;
    auto s = banco.Obter();
    if (chave.size() == 32) {
        Tabela t = Consultar(*s, sql::sistema::chaves::chave_api, {chave});
        if (!t.Vazia()) {
            id.tipo = Identidade::Tipo::ApiKey;
            id.idGrant = int(t.Inteiro(0, "ID"));
            id.idUsuario = int(t.Inteiro(0, "ID_USUARIO"));
        }
        return id;
    }
    Tabela t = Consultar(*s, sql::sistema::chaves::chave_de_sessao, {chave});
    if (!t.Vazia()) {
        id.tipo = Identidade::Tipo::Sessao;
        id.idUsuario = int(t.Inteiro(0, "ID"));
        id.administrador = t.Inteiro(0, "ADMINISTRADOR") == 1;
    }
    return id;
}

int DonoDaConcessao(PoolBanco& banco, int idGrant) {
    auto s = banco.Obter();
    Tabela t = Consultar(*s, sql::sistema::chaves::dono_da_concessao, {idGrant});
    return t.Vazia() || t.Nulo(0, "ID_USUARIO") ? -1 : int(t.Inteiro(0, "ID_USUARIO"));
}

}  // namespace orvalis
