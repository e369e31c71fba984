#include "servidor/methods/xnm/lista_onus.hpp"

#include "common/banco.hpp"
#include "common/script_sql.hpp"
#include "common/texto.hpp"
#include "consultas_sql.hpp"

#include <soci/soci.h>

#include <cctype>
#include <vector>

namespace orvalis {

std::optional<std::set<long long>> LerIdsOlts(std::string_view texto) {
    std::set<long long> ids;
    if (Aparar(texto).empty()) return ids;
    for (const std::string& parte : Dividir(texto, ',')) {
        std::string_view p = Aparar(parte);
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
    std::set<long long> escolhidas = olts;
    if (somenteEstas) {
        if (olts.empty()) escolhidas = *somenteEstas;
        else std::erase_if(escolhidas, [&](long long id) { return !somenteEstas->count(id); });
    }
    MacroSql c(LiteralSql("where 1=1"));
    if (somenteEstas && escolhidas.empty()) c << LiteralSql(" and 1=0");  // no OLT this caller may see
    else if (!escolhidas.empty())
        c << (anm ? LiteralSql(" and SYSTEM.SYSTEMID in (") : LiteralSql(" and ONU.cneid       in (")) << ListaSql(escolhidas)
          << LiteralSql(")");
    if (Slot != 0) c << (anm ? LiteralSql(" and ONU.slotno  in (") : LiteralSql(" and ONU.cslotno in (")) << Slot << LiteralSql(")");
    if (Pon != 0) c << (anm ? LiteralSql(" and ONU.ponno  in (") : LiteralSql(" and ONU.cponno in (")) << Pon << LiteralSql(")");
    return c;
}

namespace {

enum class Tipo { Inteiro, Real, Texto };

struct ColunaMemoria {
    const char* nome;
    Tipo tipo;
    size_t tamanho = 0;  // longest text kept, in characters (0 = any)
};

// The text cut to `tamanho` UTF-8 characters.
std::string Cortar(std::string t, size_t tamanho) {
    size_t caracteres = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if ((static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) continue;
        if (caracteres++ == tamanho) {
            t.resize(i);
            break;
        }
    }
    return t;
}

// Copies a source table into an in-memory table column by column, by name (without regard to
// case; a column the source lacks stays null), with one prepared statement bound to whole
// column vectors.
void Copiar(soci::session& s, const char* tabela, const std::vector<ColunaMemoria>& colunas, const Tabela& fonte) {
    const size_t n = fonte.Linhas();
    if (n == 0) return;
    std::string sql = std::string("insert into ") + tabela + " values (";
    for (size_t c = 0; c < colunas.size(); ++c) sql += (c ? ", :c" : ":c") + std::to_string(c);
    sql += ")";

    std::vector<std::vector<long long>> inteiros(colunas.size());
    std::vector<std::vector<double>> reais(colunas.size());
    std::vector<std::vector<std::string>> textos(colunas.size());
    std::vector<std::vector<soci::indicator>> nulos(colunas.size(), std::vector<soci::indicator>(n, soci::i_ok));
    soci::details::prepare_temp_type preparo = (s.prepare << sql);
    for (size_t c = 0; c < colunas.size(); ++c) {
        const auto origem = fonte.IndiceColuna(colunas[c].nome);
        auto valorDe = [&](size_t l) -> const Valor* {
            if (!origem) return nullptr;
            const Valor& v = fonte.Obter(l, *origem);
            return std::holds_alternative<std::monostate>(v) ? nullptr : &v;
        };
        switch (colunas[c].tipo) {
            case Tipo::Inteiro:
                inteiros[c].resize(n);
                for (size_t l = 0; l < n; ++l) {
                    const Valor* v = valorDe(l);
                    auto conv = v ? ConverterValor(*v, TipoCampo::Inteiro64) : std::nullopt;
                    if (conv && std::holds_alternative<int64_t>(*conv)) inteiros[c][l] = std::get<int64_t>(*conv);
                    else nulos[c][l] = soci::i_null;
                }
                preparo, soci::use(inteiros[c], nulos[c]);
                break;
            case Tipo::Real:
                reais[c].resize(n);
                for (size_t l = 0; l < n; ++l) {
                    const Valor* v = valorDe(l);
                    auto conv = v ? ConverterValor(*v, TipoCampo::Real) : std::nullopt;
                    if (conv && std::holds_alternative<double>(*conv)) reais[c][l] = std::get<double>(*conv);
                    else nulos[c][l] = soci::i_null;
                }
                preparo, soci::use(reais[c], nulos[c]);
                break;
            case Tipo::Texto:
                textos[c].resize(n);
                for (size_t l = 0; l < n; ++l) {
                    if (const Valor* v = valorDe(l)) {
                        textos[c][l] = ValorComoTexto(*v);
                        if (colunas[c].tamanho) textos[c][l] = Cortar(std::move(textos[c][l]), colunas[c].tamanho);
                    }
                    else nulos[c][l] = soci::i_null;
                }
                preparo, soci::use(textos[c], nulos[c]);
                break;
        }
    }
    soci::statement insercao(preparo);
    insercao.execute(true);
}

const std::vector<ColunaMemoria> kOnus = {
    {"tipo_servidor", Tipo::Texto}, {"oltid", Tipo::Inteiro}, {"onuid", Tipo::Inteiro}, {"olt", Tipo::Texto},
    {"slot", Tipo::Inteiro},        {"pon", Tipo::Inteiro},   {"numero", Tipo::Inteiro}, {"mac", Tipo::Texto},
    {"nome", Tipo::Texto},          {"idmodelo", Tipo::Inteiro}, {"login", Tipo::Texto, 20}};
const std::vector<ColunaMemoria> kAlarmes = {{"idOLT", Tipo::Inteiro}, {"onuid", Tipo::Inteiro}, {"alarmecodigo", Tipo::Inteiro}};
const std::vector<ColunaMemoria> kTiposAlarmes = {{"alarmecodigo", Tipo::Inteiro}, {"alarmenome", Tipo::Texto}};
const std::vector<ColunaMemoria> kTiposPlacas = {{"codigo", Tipo::Inteiro}, {"nome", Tipo::Texto}};
const std::vector<ColunaMemoria> kSnmp = {{"ip_olt", Tipo::Texto}, {"oid", Tipo::Texto},     {"serial", Tipo::Texto},
                                          {"sv", Tipo::Texto},     {"hvfull", Tipo::Texto},  {"hv", Tipo::Texto},
                                          {"online", Tipo::Inteiro}, {"sinal", Tipo::Real}};

void Rodar(soci::session& s, std::string_view script) {
    for (const std::string& comando : ComandosScript(script)) s << comando;
}

}  // namespace

Tabela JuntarListaOnus(const FontesListaOnus& fontes) {
    auto banco = AbrirSessao("sqlite3", "db=:memory:");
    Rodar(*banco, sql::memoria::tabelas);
    {
        soci::transaction tr(*banco);
        Copiar(*banco, "Onus", kOnus, fontes.onus);
        Copiar(*banco, "Alarmes", kAlarmes, fontes.alarmes);
        Copiar(*banco, "TiposAlarmes", kTiposAlarmes, fontes.tiposAlarmes);
        Copiar(*banco, "TiposPlacas", kTiposPlacas, fontes.tiposPlacas);
        Copiar(*banco, "SNMP", kSnmp, fontes.snmp);
        tr.commit();
    }
    Rodar(*banco, sql::memoria::indices);
    Tabela lista = Consultar(*banco, std::string(sql::memoria::lista_onus), {}, "tblListaOnus");
    return lista;
}

}  // namespace orvalis
