#pragma once
// TMetodosFH: the state of one client session, which every published method receives as its
// first argument. It holds what the method groups need between calls: the server container
// (settings, the system database, key resolution) and the call being served (caller's address
// and identity, from EstadoSessao). A group that must keep something for the session's life
// (a vendor database connection, an in-memory database) adds a member here.
#include "common/banco.hpp"
#include "common/datasets.hpp"
#include "common/log.hpp"
#include "common/protegido.hpp"
#include "servidor/methods/xnm/conexao_xnm.hpp"
#include "servidor/rpc/container.hpp"
#include "servidor/rpc/estado_sessao.hpp"

#include <soci/error.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace orvalis {

class TMetodosFH : public EstadoSessao {
public:
    explicit TMetodosFH(TServerContainer1& container) : container_(container) {}

    TServerContainer1& Container() { return container_; }
    PoolBanco& Banco() { return container_.BancoSistema(); }
    // BancoDadosXNM: the session's management-database connection, opened by the first call
    // that needs it (methods/xnm/sessao_xnm.hpp).
    ConexaoXNM& Xnm() { return xnm_; }

private:
    TServerContainer1& container_;
    ConexaoXNM xnm_;
};

// Blanks the given columns of every row: stored secrets never leave the server.
void EsconderSegredos(Tabela& t, std::initializer_list<std::string_view> colunas);

// The shape of every listing method: run one query, blank the stored secrets, answer the
// table in a container; on an error log it, set `Erro` to the fixed message, answer none.
std::optional<TFDJSONDataSets> Listar(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem,
                                      const std::string& sql, const ParametrosSql& parametros, const std::string& nomeTabela,
                                      std::initializer_list<std::string_view> segredos = {});

}  // namespace orvalis
