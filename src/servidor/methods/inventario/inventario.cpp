// Inventory methods: management servers, OLTs, default and per-model ONU settings, VLAN plans
// and routers.
#include "common/cifra.hpp"
#include "common/consultas_guardadas.hpp"
#include "common/firebird.hpp"
#include "common/texto.hpp"
#include "dominio/registros.hpp"
#include "servidor/methods/acesso/acesso.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"
#include "sql/sistema.hpp"

#include <chrono>
#include <ctime>
#include <soci/soci.h>

namespace orvalis {

namespace {

namespace {

// The columns passed as the first write rule when a server is added or edited. OLT writes pass an
// empty list in that place.
const std::vector<std::string> kColunasServidor = {"NOME",           "HOST",           "TL1_PORTA",   "TL1_LOGIN",
                                                   "TL1_SENHA",      "INFORMIX_SERVER", "INFORMIX_LOGIN", "INFORMIX_SENHA",
                                                   "TL1_TIMEOUT",    "TIPO_SERVIDOR",  "UNM_HOST",    "UNM_PORTA",
                                                   "UNM_LOGIN",      "UNM_SENHA"};
// The same three columns Anm2kListar blanks for everyone; a new password column has to be added in
// both places.
const std::set<std::string> kSenhasServidor = {"TL1_SENHA", "INFORMIX_SENHA", "UNM_SENHA"};
// The OLT counterpart, matching the two columns OltsListar blanks for everyone.
const std::set<std::string> kSenhasOlt = {"TELNET_SENHA", "TELNET_SENHA_EN"};

// An OLT and what hangs on it; the caller commits.
void ExcluirOlt(soci::session& s, int id) {
    namespace q = sql::sistema::inventario;
    // What refers to the OLT goes first: default settings, ONU settings, VLAN settings and grants.
    // Each statement takes the OLT id as its only parameter.
    for (const std::string* sql : {&q::olt_excluir_configs, &q::olt_excluir_configs_onus, &q::olt_excluir_configs_vlans,
                                   &q::olt_excluir_concessoes})
        Executar(s, *sql, {id});
    // The OLT row goes last, so at no step do dependent rows remain without their OLT.
    Executar(s, sql::sistema::inventario::olt_excluir, {id});
}

// The statements of a table of per-OLT settings that takes no duplicates.
struct ConsultasConfiguracao {
    // The members after this one are references to the SQL constants, not copies, so the struct
    // may only be built from strings that live as long as the program. Binding them does not read
    // the strings, so the order in which static objects are initialized does not matter.
    const char* tabela;
    const std::string& existe;          // :id
    const std::string& duplicada;       // the record's key columns
    const std::string& duplicadaOutra;  // the key columns, then :ID of the row being edited
    const std::string& excluir;         // :id
};
namespace q = sql::sistema::inventario;
// The two instances let SalvarSemDuplicar and ExcluirPorId serve both settings tables with one
// code path.
const ConsultasConfiguracao kConfigsOnus{"olts_configs_onus", q::configs_onus_existe, q::configs_onus_duplicada,
                                         q::configs_onus_duplicada_outra, q::configs_onus_excluir};
const ConsultasConfiguracao kConfigsVlans{"olts_configs_vlans", q::configs_vlans_existe, q::configs_vlans_duplicada,
                                          q::configs_vlans_duplicada_outra, q::configs_vlans_excluir};

// Only administrators read the device secrets a listing holds in clear (SNMP community, ONU web
// password): an operator's key must not hand them to whoever holds it.
bool Administrador(TMetodosFH& c) { return c.Chamada().identidade.administrador; }

// Listings filtered by grant: an administrator (or the maintenance login) sees every row, anyone
// else what hangs on the OLTs he may see (acesso.hpp: ComOltsVisiveis).
// `impressao`, when given, is the fingerprint of the tables `consulta` reads: the rows are then
// kept between calls while it is unchanged (common/consultas_guardadas.hpp).
std::optional<TFDJSONDataSets> ConsultarSemSegredos(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem,
                                                    const std::string& consulta, const ParametrosSql& parametros,
                                                    const std::string& nomeTabela, const std::vector<std::string_view>& segredos,
                                                    const std::string* impressao = nullptr) {
    // The common end of the filtered listings: one read-only lease, one query, then the blanking,
    // all inside Protegido so that an exception becomes the fixed message in Erro and an empty
    // optional.
    Erro.clear();
    return Protegido(metodo, &Erro, mensagem, std::optional<TFDJSONDataSets>(), [&] {
        auto s = c.Banco().ObterLeitura();
        // The kept rows still hold the secrets, since the blanking happens afterwards. It works on
        // this call's own table, so what one caller may not see does not alter the rows kept for
        // the next.
        Tabela t = impressao ? *c.Banco().Guardadas().Consultar(*s, *impressao, consulta, parametros, nomeTabela)
                             : Consultar(*s, consulta, parametros, nomeTabela);
        for (std::string_view coluna : segredos) EsconderSegredos(t, {coluna});
        return std::optional<TFDJSONDataSets>(TFDJSONDataSets(std::move(t)));
    });
}

// The fingerprints of what a listing's two statements read, for listings kept between calls.
struct Impressoes {
    // Two fingerprints because administrators and other callers run different statements. A null
    // one means that the statement is run on every call, which is the case for every listing here
    // but OltsListar.
    const std::string* todas = nullptr;
    const std::string* visiveis = nullptr;
};

// `todas` for an administrator, else `visiveis` with the rule's parameters and then `mais`; the
// columns of `segredos` are blanked for everyone, those of `segredosDeAdministrador` for others.
std::optional<TFDJSONDataSets> ListarVisiveis(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem,
                                              const std::string& todas, const std::string& visiveis, const std::string& nomeTabela,
                                              std::initializer_list<std::string_view> segredos,
                                              std::initializer_list<std::string_view> segredosDeAdministrador = {},
                                              const ParametrosSql& mais = {}, Impressoes impressoes = {}) {
    // Starts with the columns nobody may read; the administrator-only ones are added after the
    // administrator's branch has returned.
    std::vector<std::string_view> ocultos(segredos);
    // The administrator's statement takes no parameters, so `mais` is not used on this path.
    if (Administrador(c))
        return ConsultarSemSegredos(c, metodo, Erro, mensagem, todas, {}, nomeTabela, ocultos, impressoes.todas);
    ocultos.insert(ocultos.end(), segredosDeAdministrador);
    ParametrosSql p = ParametrosOltsVisiveis(c.Chamada().identidade);
    // Parameters are positional. The visibility rule's come first and the listing's own follow, so
    // a statement that needs more has to use them after the rule's.
    p.insert(p.end(), mais.begin(), mais.end());
    return ConsultarSemSegredos(c, metodo, Erro, mensagem, ComOltsVisiveis(visiveis), p, nomeTabela, ocultos,
                                impressoes.visiveis);
}

// A listing of per-OLT rows: every row (idOLT 0) or the OLT's rows only, filtered by grant.
struct ListagemDaOlt {
    // Like the statements struct above, it holds references. Its instances are function statics
    // bound to the SQL constants and must not be given temporary strings.
    const char* metodo;
    const char* mensagem;
    const std::string& todas;     // every row
    const std::string& daOlt;     // the rows of :idOLT
    const std::string& visiveis;  // the rows of the caller's OLTs (after olts_visiveis)
    const char* tabela;
};

// Chooses among three ways: idOLT 0 lists everything the caller may see, an administrator reads
// the OLT directly, and anyone else has the OLT checked against his grants first.
std::optional<TFDJSONDataSets> ListarDaOlt(TMetodosFH& c, const ListagemDaOlt& l, std::string& Erro, int idOLT,
                                           std::initializer_list<std::string_view> segredosDeAdministrador = {}) {
    // No column is hidden from everybody here, hence the empty list before the administrator-only
    // one.
    if (idOLT == 0) return ListarVisiveis(c, l.metodo, Erro, l.mensagem, l.todas, l.visiveis, l.tabela, {}, segredosDeAdministrador);
    if (Administrador(c)) return ConsultarSemSegredos(c, l.metodo, Erro, l.mensagem, l.daOlt, {idOLT}, l.tabela, {});
    // an OLT outside the caller's grants lists as one without rows
    std::optional<bool> visivel = Protegido(l.metodo, &Erro, l.mensagem, std::optional<bool>(), [&] {
        // The lease ends with this lambda, before ConsultarSemSegredos takes its own, so one call
        // does not hold two connections at once.
        auto s = c.Banco().ObterLeitura();
        ParametrosSql p = ParametrosOltsVisiveis(c.Chamada().identidade);
        // The OLT id goes after the rule's parameters, the same order ListarVisiveis keeps.
        p.push_back(idOLT);
        return std::optional<bool>(!Consultar(*s, ComOltsVisiveis(sql::sistema::visiveis::olt_visivel), p).Vazia());
    });
    // Empty means the check itself failed, which is not the same as "not visible": Protegido has
    // reported the error, and no listing is tried.
    if (!visivel) return std::nullopt;
    // An OLT the caller may not see is queried as -1. For example, idOLT 12 outside his grants
    // runs the same statement with -1, so the answer has the usual columns and no rows, and does
    // not reveal whether OLT 12 exists.
    return ConsultarSemSegredos(c, l.metodo, Erro, l.mensagem, l.daOlt, {*visivel ? idOLT : -1}, l.tabela,
                                std::vector<std::string_view>(segredosDeAdministrador));
}

}  // namespace

// Open to every authenticated caller because the rows are filtered by grant. The three passwords
// are blanked for administrators as well.
std::optional<TFDJSONDataSets> Anm2kListar(TMetodosFH& c, const std::string&, std::string& Erro) {
    return ListarVisiveis(c, "Anm2kListar", Erro, "Erro ao listar servidores XNM", sql::sistema::inventario::servidores_listar,
                          sql::sistema::visiveis::servidores, "servidores_anm2k", {"TL1_SENHA", "INFORMIX_SENHA", "UNM_SENHA"});
}

// Adds the received record as a new row of `tabela`; the std::nullopt passed to GravarRegistro, in
// place of an id, is what makes it an insert.
bool IncluirRegistro(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem, const std::string& tabela,
                                 const TFDJSONDataSets& Dados, int& ID, const RegrasGravacao& regras) {
    Erro.clear();
    ID = 0;
    return Protegido(metodo, &Erro, mensagem, false, [&] {
        const Tabela& r = RegistroRecebido(Dados);
        auto s = c.Banco().Obter();
        int novo = GravarRegistro(*s, tabela, r, std::nullopt, regras);
        s.Commit();
        // Set only after the commit, so a caller never receives the id of a row that was rolled
        // back; on failure ID stays 0.
        ID = novo;
        return true;
    });
}

// Overwrites the row whose id comes inside the record itself. `existe` is the query that looks for
// that id in `tabela`, so the two must name the same table.
bool EditarRegistro(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem, const std::string& tabela,
                    const std::string& existe, const TFDJSONDataSets& Dados, const RegrasGravacao& regras) {
    Erro.clear();
    return Protegido(metodo, &Erro, mensagem, false, [&] {
        const Tabela& r = RegistroRecebido(Dados);
        int id = InteiroDoRegistro(r, "ID");
        auto s = c.Banco().Obter();
        // Without this test an edit of a deleted row would go on to write. It returns its own
        // message and leaves before anything is changed.
        if (Consultar(*s, existe, {id}).Vazia()) {
            Erro = "Registro não localizado!";
            return false;
        }
        // The same writer as in IncluirRegistro; passing the id turns it into an update of that
        // row.
        GravarRegistro(*s, tabela, r, id, regras);
        s.Commit();
        return true;
    });
}

// The rules are, in order, the server's columns, a flag, the password columns and a last flag that
// is false for a new record and true for an edit.
bool Anm2kIncluir(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro, int& ID) {
    return IncluirRegistro(c, "Anm2kIncluir", Erro, "Erro ao incluir servidor XNM", "servidores_anm2k", Dados, ID,
                           {kColunasServidor, true, kSenhasServidor, false});
}

// Same rules as Anm2kIncluir but for the last flag; a change to the column lists reaches both.
bool Anm2kEditar(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro) {
    return EditarRegistro(c, "Anm2kEditar", Erro, "Erro ao editar servidor XNM", "servidores_anm2k", q::servidor_existe, Dados,
                          {kColunasServidor, true, kSenhasServidor, true});
}

// Deletes the server with all its OLTs and what hangs on them. Nothing is visible to other
// sessions until the single commit at the end.
bool Anm2kExcluir(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("Anm2kExcluir", &Erro, "Erro ao excluir servidor XNM", false, [&] {
        auto s = c.Banco().Obter();
        // The OLT list is read before anything is deleted, because it is found through the server.
        Tabela olts = Consultar(*s, sql::sistema::inventario::olts_do_servidor, {ID});
        // One transaction: a server is never left half deleted.
        for (size_t l = 0; l < olts.Linhas(); ++l) ExcluirOlt(*s, int(olts.Inteiro(l, "ID")));
        Executar(*s, sql::sistema::inventario::servidor_excluir, {ID});
        s.Commit();
        // After the commit, since the grants of the deleted OLTs went with them: keys resolved
        // from here on are read against the new state. Before the commit, a key could be resolved
        // again from the old rows.
        c.Container().EsquecerChaves();
        return true;
    });
}

std::optional<TFDJSONDataSets> OltsListar(TMetodosFH& c, const std::string&, std::string& Erro) {
    // the most frequent listing, of a table that seldom changes: kept between calls
    return ListarVisiveis(c, "OltsListar", Erro, "Erro ao listar OLTs", sql::sistema::inventario::olts_listar,
                          sql::sistema::visiveis::olts_listar, "olts", {"TELNET_SENHA", "TELNET_SENHA_EN"}, {"OLT_COMMUNITY"},
                          {}, {&sql::sistema::inventario::olts_impressao, &sql::sistema::visiveis::olts_impressao});
}

// Unlike the server's rules, the column list is empty and the second flag false; only the two
// telnet passwords are named.
bool OltsIncluir(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro, int& ID) {
    return IncluirRegistro(c, "OltsIncluir", Erro, "Erro ao incluir OLT", "olts", Dados, ID, {{}, false, kSenhasOlt, false});
}

bool OltsEditar(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro) {
    return EditarRegistro(c, "OltsEditar", Erro, "Erro ao editar OLT", "olts", q::olt_existe, Dados,
                          {{}, false, kSenhasOlt, true});
}

// Answers true even when no OLT has this id, because the row counts of the deletions are not
// looked at; ExcluirPorId below does look.
bool OltsExcluir(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("OltsExcluir", &Erro, "Erro ao excluir OLT", false, [&] {
        auto s = c.Banco().Obter();
        ExcluirOlt(*s, ID);
        s.Commit();
        // Same order as in Anm2kExcluir: the grants are gone for good before the keys are
        // forgotten.
        c.Container().EsquecerChaves();
        return true;
    });
}

// WEB_SENHA is the one column reserved for administrators here. ListarDaOlt blanks it for others
// whether one OLT or all of them are listed.
std::optional<TFDJSONDataSets> OltsConfigsPadroes(TMetodosFH& c, const std::string&, int idOLT, std::string& Erro) {
    static const ListagemDaOlt l{"OltsConfigsPadroes", "Erro ao obter configurações padrões da OLT", q::configs_listar,
                                 q::configs_da_olt, sql::sistema::visiveis::configs_listar, "tblOltsConfigsPadroes"};
    return ListarDaOlt(c, l, Erro, idOLT, {"WEB_SENHA"});
}

// A record without one of its key columns (missing, null or blank) would write a row nobody can
// find again: it is refused before anything is written.
void ExigirChaves(const Tabela& r, std::initializer_list<const char*> colunas) {
    // Must be called inside Protegido: the exception thrown here is what becomes the method's
    // fixed error message.
    for (const char* coluna : colunas) {
        auto i = r.IndiceColuna(coluna);
        // Three cases count as missing: no such column, a null, and text that is empty after
        // trimming. A "0" passes, which matters because id 0 is how a new record arrives.
        if (!i || r.Nulo(0, coluna) || Aparar(r.Texto(0, coluna)).empty())
            throw std::runtime_error(std::string("registro sem a coluna ") + coluna);
    }
}

// Saves the settings of one OLT, adding the row if the OLT has none and overwriting it otherwise.
bool OltsConfigsPadroesSalvar(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro, int& ID) {
    Erro.clear();
    ID = 0;
    return Protegido("OltsConfigsPadroesSalvar", &Erro, "Erro ao salvar configurações padrões da OLT", false, [&] {
        const Tabela& r = RegistroRecebido(Dados);
        ExigirChaves(r, {"ID", "ID_OLT"});
        auto s = c.Banco().Obter();
        // The row to write is found by ID_OLT, not by the received ID. If OLT 5 already has row 9,
        // a record sent with ID 0 updates row 9 and does not add a second one.
        Tabela atual = Consultar(*s, sql::sistema::inventario::configuracao_da_olt, {InteiroDoRegistro(r, "ID_OLT")});
        std::optional<int> existente;
        if (!atual.Vazia()) existente = int(atual.Inteiro(0, "ID"));
        int salvo = GravarRegistro(*s, "olts_configs", r, existente);
        s.Commit();
        auto idRecebido = r.IndiceColuna("ID");
        // ID is answered only to a record that came with "0". In the example above the caller gets
        // 9; had it sent 9, ID would stay 0 although the save succeeded.
        if (idRecebido && r.Texto(0, "ID") == "0") ID = salvo;
        return true;
    });
}

// No administrator-only columns here, so callers differ only in which rows they get.
std::optional<TFDJSONDataSets> OltsConfigsOnusListar(TMetodosFH& c, const std::string&, int idOLT, std::string& Erro) {
    static const ListagemDaOlt l{"OltsConfigsOnusListar", "Erro ao obter configurações ONUs da OLT", q::configs_onus_listar,
                                 q::configs_onus_da_olt, sql::sistema::visiveis::configs_onus_listar, "tblOltsConfigsOnusListar"};
    return ListarDaOlt(c, l, Erro, idOLT);
}

// Adds or edits a settings row unless another row has the same key columns. In this function `q`
// is the parameter with the table's statements and hides the namespace alias of the same name.
bool SalvarSemDuplicar(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem,
                       const ConsultasConfiguracao& q, const TFDJSONDataSets& Dados, int& ID, const std::string& duplicado,
                       std::initializer_list<const char*> colunasDuplicado) {
    Erro.clear();
    ID = 0;
    return Protegido(metodo, &Erro, mensagem, false, [&] {
        const Tabela& r = RegistroRecebido(Dados);
        // Comes before the duplicate query, which could not find a match for a key that is
        // missing.
        ExigirChaves(r, colunasDuplicado);
        const int id = InteiroDoRegistro(r, "ID");
        auto s = c.Banco().Obter();
        // the keys as their columns take them: a value that does not fit is refused naming it
        ParametrosSql p = ValoresParaColunas(*s, q.tabela, r, colunasDuplicado);
        // An edit adds its own id, so that the row being edited is not taken for its own
        // duplicate. The parameter count must agree with the statement chosen next: for the ONU
        // settings, two for a new record and three for an edit.
        if (id != 0) p.push_back(id);
        if (!Consultar(*s, id != 0 ? q.duplicadaOutra : q.duplicada, p).Vazia()) {
            Erro = duplicado;
            return false;
        }
        // an incoming id that no longer exists makes a new row
        std::optional<int> existente;
        // With id 0, or an id deleted meanwhile, nothing is found and `existente` stays empty, so
        // GravarRegistro inserts. A record sent with id 7 after row 7 was deleted gets a new row.
        if (!Consultar(*s, q.existe, {id}).Vazia()) existente = id;
        int salvo = GravarRegistro(*s, q.tabela, r, existente);
        s.Commit();
        // Answered for edits too, since the row saved may not have the id that was sent.
        ID = salvo;
        return true;
    });
}

// The key columns are given in the order the duplicate queries take them: one row for each ONU
// model on an OLT.
bool OltsConfigsOnusAddEdit(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro, int& ID) {
    return SalvarSemDuplicar(c, "OltsConfigsOnusAddEdit", Erro, "Erro ao adicinar/editar configurações de ONUs da OLT",
                             kConfigsOnus, Dados, ID, "ONU já está cadastrada!", {"MODELO", "ID_OLT"});
}

// Runs a delete whose only parameter is the id, and tells by the row count whether there was
// something to delete.
bool ExcluirPorId(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem, const std::string& excluir,
                  int ID) {
    Erro.clear();
    return Protegido(metodo, &Erro, mensagem, false, [&] {
        auto s = c.Banco().Obter();
        long long n = Executar(*s, excluir, {ID});
        s.Commit();
        // An id that matches nothing answers false without setting a message, so the caller can
        // tell it from a database error.
        return n > 0;
    });
}

bool OltsConfigsOnusDel(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    return ExcluirPorId(c, "OltsConfigsOnusDel", Erro, "Erro ao deletar ONU configurações da OLT", kConfigsOnus.excluir, ID);
}

std::optional<TFDJSONDataSets> OltsConfigsVlansListar(TMetodosFH& c, const std::string&, int idOLT, std::string& Erro) {
    static const ListagemDaOlt l{"OltsConfigsVlansListar", "Erro ao obter Configurações de Vlans do Servidor",
                                 q::configs_vlans_listar, q::configs_vlans_da_olt, sql::sistema::visiveis::configs_vlans_listar,
                                 "tblOltsConfigsVlansListar"};
    return ListarDaOlt(c, l, Erro, idOLT);
}

// Here the key has three columns: the same slot and port may appear again on another OLT, but not
// twice on one.
bool OltsConfigsVlansAddEdit(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro, int& ID) {
    return SalvarSemDuplicar(c, "OltsConfigsVlansAddEdit", Erro, "Erro ao Adicionar/Editar configurações de Vlans do Servidor",
                             kConfigsVlans, Dados, ID, "SLOT e PON já cadastrado!", {"SLOT", "PORTA", "ID_OLT"});
}

bool OltsConfigsVlansDel(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    return ExcluirPorId(c, "OltsConfigsVlansDel", Erro, "Erro ao deletar configuração de Vlans do Servidor",
                        kConfigsVlans.excluir, ID);
}

// The user's own id goes in as the extra parameter after the visibility rule's. The router
// password is blanked for everyone.
std::optional<TFDJSONDataSets> MikrotikListar(TMetodosFH& c, const std::string&, std::string& Erro) {
    return ListarVisiveis(c, "MikrotikListar", Erro, "Erro ao listar Mikrotiks", sql::sistema::inventario::mikrotiks_listar,
                          sql::sistema::visiveis::mikrotiks_listar, "mikrotiks", {"SENHA"}, {},
                          {c.Chamada().identidade.idUsuario});
}

// The id is reserved first and written explicitly, so it is known without reading the row back.
bool MikrotikIncluir(TMetodosFH& c, const std::string&, const std::string& Nome, const std::string& Host, const std::string& Login,
                                 const std::string& Senha, int Porta, std::string& Erro, int& ID) {
    Erro.clear();
    ID = 0;
    return Protegido("MikrotikIncluir", &Erro, "Erro ao incluir Mikrotik", false, [&] {
        auto s = c.Banco().Obter();
        int novo = ProximoId(*s, "mikrotiks");
        // Parameters go by position and not in the order of the method's arguments: the port comes
        // before the login, and the password is encrypted before it is stored.
        Executar(*s, sql::sistema::inventario::mikrotik_incluir,
                 {novo, Nome, Host, Porta, Login, CifrarSenha(Senha)});
        s.Commit();
        if (novo <= 0) return false;
        ID = novo;
        return true;
    });
}

bool MikrotikEditar(TMetodosFH& c, const std::string&, int ID, const std::string& Nome, const std::string& Host,
                                const std::string& Login, const std::string& Senha, int Porta, std::string& Erro) {
    Erro.clear();
    return Protegido("MikrotikEditar", &Erro, "Erro ao editar Mikrotik", false, [&] {
        auto s = c.Banco().Obter();
        // Two statements, because a single one would overwrite the stored password with an
        // encrypted empty text. In both lists the id comes last.
        if (!Senha.empty())
            Executar(*s, sql::sistema::inventario::mikrotik_editar,
                     {Nome, Host, Porta, Login, CifrarSenha(Senha), ID});
        else  // an empty password keeps the stored one
            Executar(*s, sql::sistema::inventario::mikrotik_editar_sem_senha,
                     {Nome, Host, Porta, Login, ID});
        s.Commit();
        return true;
    });
}

bool MikrotikExcluir(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    return ExcluirPorId(c, "MikrotikExcluir", Erro, "Erro ao excluir Mikrotik", q::mikrotik_excluir, ID);
}

// The server's local time as "hh:mm:ss zzz".
std::string TesteSimples(TMetodosFH&) {
    // The clock is read once, so the seconds and the milliseconds belong to the same instant.
    auto agora = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(agora);
    // The clock's local reading changes once a second: each thread converts a second once (the
    // C library's conversion takes a process-wide lock, and this is the cheapest call there is).
    struct Segundo {
        // No current time is -1, so the first call on each thread does the conversion.
        std::time_t t = -1;
        std::tm tm{};
    };
    // One copy per thread, so it needs no lock of its own.
    thread_local Segundo ultimo;
    if (ultimo.t != t) {
        // The reentrant form fills the thread's own structure; plain localtime shares one buffer
        // among threads.
        localtime_r(&t, &ultimo.tm);
        ultimo.t = t;
    }
    // The remainder by 1000 leaves 0 to 999, the part within the current second.
    const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(agora.time_since_epoch()).count() % 1000);
    // Serves as the buffer: the digits overwrite the letters in place, while the colons and the
    // space stay as they are.
    char texto[] = "hh:mm:ss zzz";
    auto dois = [&](size_t pos, int v) {
        // Writes two digits with a leading zero: 7 gives "07" and 47 gives "47".
        texto[pos] = char('0' + v / 10 % 10);
        texto[pos + 1] = char('0' + v % 10);
    };
    dois(0, ultimo.tm.tm_hour);
    dois(3, ultimo.tm.tm_min);
    dois(6, ultimo.tm.tm_sec);
    // Three digits in two steps: 57 ms gives '0' here and "57" below, so "057".
    texto[9] = char('0' + ms / 100);
    dois(10, ms % 100);
    // The size leaves out the terminating zero, giving 12 characters.
    return std::string(texto, sizeof texto - 1);
}

}  // namespace

// The names in each list follow the order of the method's arguments after the session, so a
// changed signature needs its list changed too.
void PublicarMetodosInventario(Registro& r) {
    // Listings are open to any authenticated caller because they filter rows and blank columns
    // themselves; the methods that write ask for an administrator.
    const Acesso adm = Acesso::Administrador(), todos = Acesso::Autenticado();
    r.Adicionar(Publicar("Anm2kListar", Anm2kListar, {"Key", "Erro"}, todos));
    r.Adicionar(Publicar("Anm2kIncluir", Anm2kIncluir, {"Key", "Dados", "Erro", "ID"}, adm));
    r.Adicionar(Publicar("Anm2kEditar", Anm2kEditar, {"Key", "Dados", "Erro"}, adm));
    r.Adicionar(Publicar("Anm2kExcluir", Anm2kExcluir, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("OltsListar", OltsListar, {"Key", "Erro"}, todos));
    r.Adicionar(Publicar("OltsIncluir", OltsIncluir, {"Key", "Dados", "Erro", "ID"}, adm));
    r.Adicionar(Publicar("OltsEditar", OltsEditar, {"Key", "Dados", "Erro"}, adm));
    r.Adicionar(Publicar("OltsExcluir", OltsExcluir, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("OltsConfigsPadroes", OltsConfigsPadroes, {"Key", "idOLT", "Erro"}, todos));
    r.Adicionar(Publicar("OltsConfigsPadroesSalvar", OltsConfigsPadroesSalvar, {"Key", "Dados", "Erro", "ID"}, adm));
    r.Adicionar(Publicar("OltsConfigsOnusListar", OltsConfigsOnusListar, {"Key", "idOLT", "Erro"}, todos));
    r.Adicionar(Publicar("OltsConfigsOnusAddEdit", OltsConfigsOnusAddEdit, {"Key", "Dados", "Erro", "ID"}, adm));
    r.Adicionar(Publicar("OltsConfigsOnusDel", OltsConfigsOnusDel, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("OltsConfigsVlansListar", OltsConfigsVlansListar, {"Key", "idOLT", "Erro"}, todos));
    r.Adicionar(Publicar("OltsConfigsVlansAddEdit", OltsConfigsVlansAddEdit, {"Key", "Dados", "Erro", "ID"}, adm));
    r.Adicionar(Publicar("OltsConfigsVlansDel", OltsConfigsVlansDel, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("MikrotikListar", MikrotikListar, {"Key", "Erro"}, todos));
    r.Adicionar(Publicar("MikrotikIncluir", MikrotikIncluir, {"Key", "Nome", "Host", "Login", "Senha", "Porta", "Erro", "ID"}, adm)
                    .TextoAte("Nome", 100).TextoAte("Host", 100).TextoAte("Login", 60));
    r.Adicionar(Publicar("MikrotikEditar", MikrotikEditar, {"Key", "ID", "Nome", "Host", "Login", "Senha", "Porta", "Erro"}, adm)
                    .TextoAte("Nome", 100).TextoAte("Host", 100).TextoAte("Login", 60));
    r.Adicionar(Publicar("MikrotikExcluir", MikrotikExcluir, {"Key", "ID", "Erro"}, adm));
    // Takes no key and is open to all, as it reads only the clock and touches no database.
    r.Adicionar(Publicar("TesteSimples", TesteSimples, {}, Acesso::Livre(), /*imediato=*/true));
}

}  // namespace orvalis
