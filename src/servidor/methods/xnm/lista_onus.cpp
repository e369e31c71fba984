#include "servidor/methods/xnm/lista_onus.hpp"

#include "common/banco.hpp"
#include "common/script_sql.hpp"
#include "common/texto.hpp"
#include "sql/memoria.hpp"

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

enum class Tipo { Inteiro, Inteiro64, Real, Texto };

struct ColunaMemoria {
    const char* nome;
    Tipo tipo;
    int tamanho = 0;  // longest text kept, in characters (0 = any)
};

// The text cut to `tamanho` UTF-8 characters.
void Cortar(std::string& t, size_t tamanho) {
    size_t caracteres = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if ((static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) continue;
        if (caracteres++ == tamanho) {
            t.resize(i);
            return;
        }
    }
}

constexpr size_t kLote = 8192;

// Typed vectors for one batch of rows, usable both as the target of a fetch and as the source
// of an insert.
struct Lote {
    explicit Lote(const std::vector<ColunaMemoria>& colunas) : colunas(colunas) {
        for (const ColunaMemoria& c : colunas) {
            nulos.emplace_back(kLote);
            inteiros.emplace_back(c.tipo == Tipo::Inteiro || c.tipo == Tipo::Inteiro64 ? kLote : 0);
            reais.emplace_back(c.tipo == Tipo::Real ? kLote : 0);
            textos.emplace_back(c.tipo == Tipo::Texto ? kLote : 0);
        }
    }
    template <class F>
    void Ligar(F&& ligar) {
        for (size_t c = 0; c < colunas.size(); ++c) {
            switch (colunas[c].tipo) {
                case Tipo::Inteiro:
                case Tipo::Inteiro64: ligar(inteiros[c], nulos[c]); break;
                case Tipo::Real: ligar(reais[c], nulos[c]); break;
                case Tipo::Texto: ligar(textos[c], nulos[c]); break;
            }
        }
    }
    size_t Linhas() const { return nulos.empty() ? 0 : nulos[0].size(); }
    void Redimensionar(size_t n) {
        for (size_t c = 0; c < colunas.size(); ++c) {
            nulos[c].resize(n);
            if (colunas[c].tipo == Tipo::Texto) textos[c].resize(n);
            else if (colunas[c].tipo == Tipo::Real) reais[c].resize(n);
            else inteiros[c].resize(n);
        }
    }

    const std::vector<ColunaMemoria>& colunas;
    std::vector<std::vector<soci::indicator>> nulos;
    std::vector<std::vector<long long>> inteiros;
    std::vector<std::vector<double>> reais;
    std::vector<std::vector<std::string>> textos;
};

// Inserts a batch with one prepared statement bound to the column vectors; texts are cut to
// their column's size first.
void Inserir(soci::session& destino, const char* tabela, Lote& lote) {
    const auto& colunas = lote.colunas;
    std::string insercao = std::string("insert into ") + tabela + " values (";
    for (size_t c = 0; c < colunas.size(); ++c) insercao += (c ? ", :c" : ":c") + std::to_string(c);
    insercao += ")";
    for (size_t c = 0; c < colunas.size(); ++c)
        if (colunas[c].tamanho)
            for (std::string& t : lote.textos[c]) Cortar(t, size_t(colunas[c].tamanho));
    soci::details::prepare_temp_type escrita = (destino.prepare << insercao);
    lote.Ligar([&](auto& v, auto& n) { escrita, soci::use(v, n); });
    soci::statement(escrita).execute(true);
}

// Runs `sql` on `origem` and inserts its rows, batch by batch,
// into `tabela` of `destino`; the statement's columns are taken in the order of `colunas`.
void Copiar(soci::session& origem, const std::string& sql, soci::session& destino, const char* tabela,
            const std::vector<ColunaMemoria>& colunas) {
    Lote lote(colunas);
    soci::details::prepare_temp_type consulta = (origem.prepare << sql);
    lote.Ligar([&](auto& v, auto& n) { consulta, soci::into(v, n); });
    soci::statement leitura(consulta);

    bool mais = leitura.execute(true);
    while (lote.Linhas() > 0) {
        Inserir(destino, tabela, lote);
        // A short batch is the last one (SOCI's Firebird backend would hand the rows of a first
        // short batch over again).
        if (!mais || lote.Linhas() < kLote) break;
        lote.Redimensionar(kLote);
        mais = leitura.fetch();
        if (!mais) break;
    }
}

// The same for a small source already read into a table (the dictionaries, read with a bound value).
void Copiar(const Tabela& fonte, soci::session& destino, const char* tabela, const std::vector<ColunaMemoria>& colunas) {
    for (size_t inicio = 0; inicio < fonte.Linhas(); inicio += kLote) {
        const size_t n = std::min(kLote, fonte.Linhas() - inicio);
        Lote lote(colunas);
        lote.Redimensionar(n);
        for (size_t c = 0; c < colunas.size() && c < fonte.Colunas().size(); ++c) {
            for (size_t l = 0; l < n; ++l) {
                const Valor& v = fonte.Obter(inicio + l, c);
                std::optional<Valor> conv;
                switch (colunas[c].tipo) {
                    case Tipo::Inteiro:
                    case Tipo::Inteiro64:
                        conv = ConverterValor(v, TipoCampo::Inteiro64);
                        if (conv && std::holds_alternative<int64_t>(*conv)) lote.inteiros[c][l] = std::get<int64_t>(*conv);
                        else conv.reset();
                        break;
                    case Tipo::Real:
                        conv = ConverterValor(v, TipoCampo::Real);
                        if (conv && std::holds_alternative<double>(*conv)) lote.reais[c][l] = std::get<double>(*conv);
                        else conv.reset();
                        break;
                    case Tipo::Texto:
                        if (!std::holds_alternative<std::monostate>(v)) conv = v, lote.textos[c][l] = ValorComoTexto(v);
                        break;
                }
                lote.nulos[c][l] = conv ? soci::i_ok : soci::i_null;
            }
        }
        Inserir(destino, tabela, lote);
    }
}

const std::vector<ColunaMemoria> kOnus = {
    {"tipo_servidor", Tipo::Texto, 3}, {"oltid", Tipo::Inteiro64}, {"onuid", Tipo::Inteiro64}, {"olt", Tipo::Texto, 100},
    {"slot", Tipo::Inteiro64},         {"pon", Tipo::Inteiro64},   {"numero", Tipo::Inteiro64}, {"mac", Tipo::Texto, 20},
    {"nome", Tipo::Texto, 100},        {"idmodelo", Tipo::Inteiro64}, {"login", Tipo::Texto, 20}};
const std::vector<ColunaMemoria> kAlarmes = {{"idOLT", Tipo::Inteiro64}, {"onuid", Tipo::Inteiro64}, {"alarmecodigo", Tipo::Inteiro64}};
const std::vector<ColunaMemoria> kTiposAlarmes = {{"alarmecodigo", Tipo::Inteiro64}, {"alarmenome", Tipo::Texto, 200}};
const std::vector<ColunaMemoria> kTiposPlacas = {{"codigo", Tipo::Inteiro64}, {"nome", Tipo::Texto, 60}};
const std::vector<ColunaMemoria> kSnmp = {{"ip_olt", Tipo::Texto, 60}, {"oid", Tipo::Texto, 60},   {"serial", Tipo::Texto, 60},
                                          {"sv", Tipo::Texto, 60},     {"hvfull", Tipo::Texto, 60}, {"hv", Tipo::Texto, 3},
                                          {"online", Tipo::Inteiro},   {"sinal", Tipo::Real}};
// The join's columns: the ONU's, then the model, the SNMP state and the alarm.
const std::vector<ColunaMemoria> kLista = [] {
    std::vector<ColunaMemoria> r = kOnus;
    r.push_back({"modelo", Tipo::Texto, 60});
    for (size_t i : {3, 5, 4, 6, 7}) r.push_back(kSnmp[i]);  // sv, hv, hvfull, online, sinal
    r.push_back({"alarmecodigo", Tipo::Inteiro64});
    r.push_back({"alarmenome", Tipo::Texto, 200});
    return r;
}();

void Rodar(soci::session& s, std::string_view script) {
    for (const std::string& comando : ComandosScript(script)) s << comando;
}

}  // namespace

ListaOnusMemoria::ListaOnusMemoria() : banco_(AbrirSessao("sqlite3", "db=:memory:")) {
    Rodar(*banco_, sql::memoria::tabelas);
    transacao_ = std::make_unique<soci::transaction>(*banco_);
}

ListaOnusMemoria::~ListaOnusMemoria() = default;

void ListaOnusMemoria::Onus(soci::session& origem, const std::string& sql) { Copiar(origem, sql, *banco_, "Onus", kOnus); }
void ListaOnusMemoria::Alarmes(soci::session& origem, const std::string& sql) {
    Copiar(origem, sql, *banco_, "Alarmes", kAlarmes);
}
void ListaOnusMemoria::TiposAlarmes(soci::session& origem, const std::string& sql, const std::string& tipoServidor) {
    Copiar(Consultar(origem, sql, {tipoServidor}), *banco_, "TiposAlarmes", kTiposAlarmes);
}
void ListaOnusMemoria::TiposPlacas(soci::session& origem, const std::string& sql, const std::string& tipoServidor) {
    Copiar(Consultar(origem, sql, {tipoServidor}), *banco_, "TiposPlacas", kTiposPlacas);
}
void ListaOnusMemoria::Snmp(soci::session& origem, const std::string& sql) { Copiar(origem, sql, *banco_, "SNMP", kSnmp); }

Tabela ListaOnusMemoria::Juntar() {
    transacao_->commit();
    transacao_.reset();
    Rodar(*banco_, sql::memoria::indices);

    Tabela lista("tblListaOnus");
    for (const ColunaMemoria& c : kLista) {
        const TipoCampo tipo = c.tipo == Tipo::Texto      ? TipoCampo::Texto
                               : c.tipo == Tipo::Real     ? TipoCampo::Real
                               : c.tipo == Tipo::Inteiro  ? TipoCampo::Inteiro
                                                          : TipoCampo::Inteiro64;
        lista.AdicionarColuna(c.nome, tipo, c.tamanho);
    }
    Lote lote(kLista);
    soci::details::prepare_temp_type consulta = (banco_->prepare << std::string(sql::memoria::lista_onus));
    lote.Ligar([&](auto& v, auto& n) { consulta, soci::into(v, n); });
    soci::statement leitura(consulta);
    bool mais = leitura.execute(true);
    while (lote.Linhas() > 0) {
        for (size_t l = 0; l < lote.Linhas(); ++l) {
            Tabela::Linha linha(kLista.size());
            for (size_t c = 0; c < kLista.size(); ++c) {
                if (lote.nulos[c][l] == soci::i_null) continue;
                switch (kLista[c].tipo) {
                    case Tipo::Inteiro: linha[c] = static_cast<int32_t>(lote.inteiros[c][l]); break;
                    case Tipo::Inteiro64: linha[c] = static_cast<int64_t>(lote.inteiros[c][l]); break;
                    case Tipo::Real: linha[c] = lote.reais[c][l]; break;
                    case Tipo::Texto: linha[c] = std::move(lote.textos[c][l]); break;
                }
            }
            lista.AdicionarLinha(std::move(linha));
        }
        // A short batch is the last one (SOCI's Firebird backend would hand the rows of a first
        // short batch over again).
        if (!mais || lote.Linhas() < kLote) break;
        lote.Redimensionar(kLote);
        mais = leitura.fetch();
        if (!mais) break;
    }
    return lista;
}

}  // namespace orvalis
