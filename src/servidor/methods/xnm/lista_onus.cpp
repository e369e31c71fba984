/*
 * Gathers ONU data from several sources in a private in-memory SQLite database and joins it there.
 * The constructor creates the tables and opens one transaction, the fill methods copy each source
 * into its table, and JuntarJson commits, builds the indexes and runs the join. Fills must come
 * before the join, which closes the transaction for good. LerIdsOlts and CondicaoOnus stand apart
 * from that state: they parse a list of OLT ids and build the where clause that selects ONUs.
 */
#include "servidor/methods/xnm/lista_onus.hpp"

#include "servidor/methods/xnm/copia_sqlite.hpp"

#include "common/banco.hpp"
#include "common/json.hpp"
#include "common/script_sql.hpp"
#include "common/texto.hpp"
#include "sql/memoria.hpp"

#include <soci/soci.h>

#include <cctype>

namespace orvalis {

std::optional<std::set<long long>> LerIdsOlts(std::string_view texto) {
    std::set<long long> ids;
    // Blank text is a valid empty list, distinct from the missing result that marks a malformed
    // one.
    if (Aparar(texto).empty()) return ids;
    for (const std::string& parte : Dividir(texto, ',')) {
        std::string_view p = Aparar(parte);
        // Numbers of up to 18 digits fit in 64 bits, so no accepted id overflows. One bad part
        // rejects the whole list; repeated ids merge, so "12, 7,12" gives 7 and 12.
        long long n = 0;
        // digits only: no sign, no blanks inside, nothing else
        if (p.empty() || p.size() > 18) return std::nullopt;
        for (char c : p)
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        if (!ParaInteiro(p, n)) return std::nullopt;
        ids.insert(n);
    }
    return ids;
}

namespace {

// An empty set gives an empty list, which would not be valid inside "in ()"; CondicaoOnus calls it
// only with ids to write.
MacroSql ListaSql(const std::set<long long>& ids) {
    MacroSql m;
    bool primeiro = true;
    for (long long id : ids) {
        if (!primeiro) m << LiteralSql(",");
        m << id;
        primeiro = false;
    }
    return m;
}

}  // namespace

MacroSql CondicaoOnus(TipoBancoXNM tipo, const std::set<long long>& olts,
                      const std::optional<std::set<long long>>& somenteEstas, int Slot, int Pon) {
    const bool anm = tipo == TipoBancoXNM::Informix;
    // With 1, 2 and 3 requested and 2 and 5 allowed, only 2 remains. With nothing requested, both
    // allowed ids are used. With only 1 requested nothing remains, and the clause must then match
    // no row instead of dropping its filter.
    std::set<long long> escolhidas = olts;
    if (somenteEstas) {
        if (olts.empty()) escolhidas = *somenteEstas;
        else std::erase_if(escolhidas, [&](long long id) { return !somenteEstas->count(id); });
    }
    // The always-true start lets each later condition begin with "and", whichever of them are
    // present.
    MacroSql c(LiteralSql("where 1=1"));
    if (somenteEstas && escolhidas.empty()) c << LiteralSql(" and 1=0");  // no OLT this caller may see
    else if (!escolhidas.empty())
        c << (anm ? LiteralSql(" and SYSTEM.SYSTEMID in (") : LiteralSql(" and ONU.cneid       in (")) << ListaSql(escolhidas)
          << LiteralSql(")");
    // Zero means any slot, and likewise any PON below.
    if (Slot != 0) c << (anm ? LiteralSql(" and ONU.slotno  in (") : LiteralSql(" and ONU.cslotno in (")) << Slot << LiteralSql(")");
    if (Pon != 0) c << (anm ? LiteralSql(" and ONU.ponno  in (") : LiteralSql(" and ONU.cponno in (")) << Pon << LiteralSql(")");
    return c;
}

namespace {

using enum TipoCampo;

// The order is a contract: rows are inserted by position, so this list, the source query and the
// table definition must agree. The same holds for the lists below.
const std::vector<ColunaMemoria> kOnus = {
    {"tipo_servidor", Texto, 3}, {"oltid", Inteiro64}, {"onuid", Inteiro64}, {"olt", Texto, 100},
    {"slot", Inteiro64},         {"pon", Inteiro64},   {"numero", Inteiro64}, {"mac", Texto, 20},
    {"nome", Texto, 100},        {"idmodelo", Inteiro64}, {"login", Texto, 20}};
const std::vector<ColunaMemoria> kAlarmes = {{"idOLT", Inteiro64}, {"onuid", Inteiro64}, {"alarmecodigo", Inteiro64}};
const std::vector<ColunaMemoria> kTiposAlarmes = {{"alarmecodigo", Inteiro64}, {"alarmenome", Texto, 200}};
const std::vector<ColunaMemoria> kTiposPlacas = {{"codigo", Inteiro64}, {"nome", Texto, 60}};
const std::vector<ColunaMemoria> kSnmp = {{"ip_olt", Texto, 60}, {"oid", Texto, 60},   {"serial", Texto, 60},
                                          {"sv", Texto, 60},     {"hvfull", Texto, 60}, {"hv", Texto, 3},
                                          {"online", Inteiro},   {"sinal", Real}};
// The join's columns: the ONU's, then the model, the SNMP state and the alarm.
const std::vector<ColunaMemoria> kLista = [] {
    std::vector<ColunaMemoria> r = kOnus;
    r.push_back({"modelo", Texto, 60});
    // These are positions in kSnmp, so reordering that list changes what is picked here. The
    // result must follow the column order of the join query, which is read by position.
    for (size_t i : {3, 5, 4, 6, 7}) r.push_back(kSnmp[i]);  // sv, hv, hvfull, online, sinal
    r.push_back({"alarmecodigo", Inteiro64});
    r.push_back({"alarmenome", Texto, 200});
    return r;
}();

void Rodar(soci::session& s, std::string_view script) {
    for (const std::string& comando : ComandosScript(script)) s << comando;
}

}  // namespace

ListaOnusMemoria::ListaOnusMemoria() : banco_(AbrirSessao("sqlite3", "db=:memory:")) {
    Rodar(*banco_, sql::memoria::tabelas);
    // Opened after the tables exist, so that the inserts share one transaction instead of each
    // being committed by itself.
    transacao_ = std::make_unique<soci::transaction>(*banco_);
}

ListaOnusMemoria::~ListaOnusMemoria() = default;

void ListaOnusMemoria::Onus(soci::session& origem, const std::string& sql) { CopiarParaSqlite(origem, sql, *banco_, "Onus", kOnus); }
void ListaOnusMemoria::Alarmes(soci::session& origem, const std::string& sql) {
    CopiarParaSqlite(origem, sql, *banco_, "Alarmes", kAlarmes);
}
// Goes through Consultar to pass the server type as a parameter. On this route a value that does
// not fit its column becomes null instead of raising an error.
void ListaOnusMemoria::TiposAlarmes(soci::session& origem, const std::string& sql, const std::string& tipoServidor) {
    CopiarParaSqlite(Consultar(origem, sql, {tipoServidor}), *banco_, "TiposAlarmes", kTiposAlarmes);
}
void ListaOnusMemoria::TiposPlacas(soci::session& origem, const std::string& sql, const std::string& tipoServidor) {
    CopiarParaSqlite(Consultar(origem, sql, {tipoServidor}), *banco_, "TiposPlacas", kTiposPlacas);
}
void ListaOnusMemoria::Snmp(soci::session& origem, const std::string& sql) { CopiarParaSqlite(origem, sql, *banco_, "SNMP", kSnmp); }

bool ListaOnusMemoria::CopiasParalelas() { return SqliteSerializado(*banco_); }

// Can run once per object, since no transaction is left to commit afterwards. The indexes are
// created after the rows are in, which spares updating them on every insert.
boost::json::value ListaOnusMemoria::JuntarJson() {
    transacao_->commit();
    transacao_.reset();
    Rodar(*banco_, sql::memoria::indices);
    return ConsultarSqliteJson(*banco_, std::string(sql::memoria::lista_onus), "tblListaOnus", kLista);
}

// Built on JuntarJson, so it counts as that single run.
Tabela ListaOnusMemoria::Juntar() { return TabelaDeJson(JuntarJson()); }

}  // namespace orvalis
