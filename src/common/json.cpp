#include "common/json.hpp"

#include "common/limites_valor.hpp"
#include "common/texto.hpp"

#include <boost/json.hpp>

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace json = boost::json;

namespace orvalis {

json::value ValorParaJson(const Valor& valor) {
    struct Visitante {
        json::value operator()(std::monostate) const { return nullptr; }
        json::value operator()(int32_t v) const { return v; }
        json::value operator()(int64_t v) const { return v; }
        // JSON has no infinity nor NaN (Boost would write the bare word Infinity): null instead
        json::value operator()(double v) const { return std::isfinite(v) ? json::value(v) : json::value(nullptr); }
        json::value operator()(bool v) const { return v; }
        json::value operator()(const std::string& v) const { return json::string(v); }
        json::value operator()(const DataHora& v) const { return DataHoraValida(v) ? json::value(json::string(v.Texto())) : json::value(nullptr); }
    };
    return std::visit(Visitante{}, valor);
}

namespace {

// A number is checked against the column's range before it is converted to anything: a double
// cast to an integer it does not fit is undefined behaviour, infinity has no JSON form to be
// written back as, and a date must have a year the databases and the text form can hold.
void ConferirIntervalo(const json::value& j, TipoCampo tipo) {
    if (j.is_double() && !std::isfinite(j.get_double())) throw std::invalid_argument("número fora do intervalo");
    if (!j.is_number()) return;
    // the value as a double is exact enough to compare with each type's bounds
    const double d = j.is_double() ? j.get_double() : j.is_int64() ? double(j.get_int64()) : double(j.get_uint64());
    const bool foraDoTipo = (tipo == TipoCampo::Inteiro && (d < double(INT32_MIN) || d > double(INT32_MAX))) ||
                            (tipo == TipoCampo::Inteiro64 && ((j.is_uint64() && j.get_uint64() > uint64_t(INT64_MAX)) ||
                                                              (j.is_double() && !(d >= -0x1p63 && d < 0x1p63))));
    if (foraDoTipo) throw std::invalid_argument("número fora do intervalo do tipo " + std::string(NomeTipo(tipo)));
    if (tipo == TipoCampo::DataHora && !DataHoraValida(DataHora{d})) throw std::invalid_argument("data fora dos anos 1 a 9999");
}

}  // namespace

Valor ValorDeJson(const json::value& j, TipoCampo tipo) {
    ConferirIntervalo(j, tipo);
    Valor bruto;
    switch (j.kind()) {
        case json::kind::null: return {};
        case json::kind::bool_: bruto = j.get_bool(); break;
        case json::kind::int64: bruto = static_cast<int64_t>(j.get_int64()); break;
        case json::kind::uint64:
            if (j.get_uint64() > uint64_t(INT64_MAX)) throw std::invalid_argument("número fora do intervalo");
            bruto = static_cast<int64_t>(j.get_uint64());
            break;
        case json::kind::double_: bruto = j.get_double(); break;
        case json::kind::string: bruto = std::string(j.get_string()); break;
        default: throw std::invalid_argument("valor JSON não escalar");
    }
    // Strings only stand for text and dates; a number sent as text is a type error.
    if (j.is_string() && tipo != TipoCampo::Texto && tipo != TipoCampo::DataHora)
        throw std::invalid_argument("esperado " + std::string(NomeTipo(tipo)) + ", recebido texto");
    auto v = ConverterValor(bruto, tipo);
    if (!v) throw std::invalid_argument("valor inválido para o tipo " + std::string(NomeTipo(tipo)));
    return *v;
}

json::value TabelaParaJson(const Tabela& t) {
    json::array colunas;
    for (const auto& c : t.Colunas()) {
        json::object o{{"name", c.nome}, {"type", NomeTipo(c.tipo)}};
        if (c.tipo == TipoCampo::Texto && c.tamanho > 0) o["size"] = c.tamanho;
        colunas.push_back(std::move(o));
    }
    json::array linhas;
    linhas.reserve(t.Linhas());
    for (const auto& linha : t.Dados()) {
        json::array l;
        l.reserve(linha.size());
        for (const auto& v : linha) l.push_back(ValorParaJson(v));
        linhas.push_back(std::move(l));
    }
    return json::object{{"name", t.Nome()}, {"columns", std::move(colunas)}, {"rows", std::move(linhas)}};
}

Tabela TabelaDeJson(const json::value& j) {
    const json::object* o = j.if_object();
    if (!o) throw std::invalid_argument("dataset deve ser um objeto");
    Tabela t;
    if (auto* n = o->if_contains("name"); n && n->is_string()) t.DefinirNome(std::string(n->get_string()));
    const json::value* cols = o->if_contains("columns");
    if (!cols || !cols->is_array()) throw std::invalid_argument("dataset sem \"columns\"");
    for (const auto& c : cols->get_array()) {
        const json::object* co = c.if_object();
        const json::value* nome = co ? co->if_contains("name") : nullptr;
        const json::value* tipo = co ? co->if_contains("type") : nullptr;
        if (!nome || !nome->is_string() || !tipo || !tipo->is_string())
            throw std::invalid_argument("coluna sem \"name\" ou \"type\"");
        auto tc = TipoPorNome(tipo->get_string());
        if (!tc) throw std::invalid_argument("tipo de coluna desconhecido: " + std::string(tipo->get_string()));
        int tamanho = 0;
        if (auto* s = co->if_contains("size"); s && s->is_int64()) {
            if (s->get_int64() < 0 || s->get_int64() > INT32_MAX)
                throw std::invalid_argument("\"size\" inválido na coluna " +
                                            std::string(PrimeirosCaracteres(std::string(nome->get_string()), 64)));
            tamanho = int(s->get_int64());
        }
        t.AdicionarColuna(std::string(nome->get_string()), *tc, tamanho);
    }
    if (const json::value* rows = o->if_contains("rows")) {
        if (!rows->is_array()) throw std::invalid_argument("\"rows\" deve ser uma lista");
        for (const auto& r : rows->get_array()) {
            const json::array* ra = r.if_array();
            if (!ra || ra->size() != t.Colunas().size())
                throw std::invalid_argument("linha com número de valores diferente do de colunas");
            size_t l = t.Adicionar();
            for (size_t c = 0; c < ra->size(); ++c) {
                const Coluna& coluna = t.Colunas()[c];
                try {
                    Valor v = ValorDeJson((*ra)[c], coluna.tipo);
                    // a table cuts a text to its column's size; one sent by a client is refused
                    // instead, never saved shortened
                    if (auto* s = std::get_if<std::string>(&v); s && coluna.tamanho > 0 && ContarCaracteres(*s) > size_t(coluna.tamanho))
                        throw std::invalid_argument("texto maior que o tamanho da coluna (" + std::to_string(coluna.tamanho) + " caracteres)");
                    t.Definir(l, c, std::move(v));
                } catch (const std::invalid_argument& e) {
                    // the name comes from the client: cut, as the answer quotes it
                    throw std::invalid_argument("campo '" + std::string(PrimeirosCaracteres(coluna.nome, 64)) + "': " + e.what());
                }
            }
        }
    }
    return t;
}

namespace {
// The container around its tables' wire forms, moved in (a listing can be megabytes).
json::value Conteiner(json::array&& tabelas) {
    json::object o;
    o.emplace("datasets", std::move(tabelas));
    return o;
}
}  // namespace

json::value DataSetsParaJson(const TFDJSONDataSets& ds) {
    json::array a;
    for (const auto& t : ds.Tabelas()) a.push_back(TabelaParaJson(t));
    return Conteiner(std::move(a));
}

json::value DataSetsParaJson(DataSetsJson&& ds) {
    json::array a;
    a.push_back(std::move(ds.tabela));
    return Conteiner(std::move(a));
}

TFDJSONDataSets DataSetsDeJson(const json::value& j) {
    const json::object* o = j.if_object();
    const json::value* lista = o ? o->if_contains("datasets") : nullptr;
    if (!lista || !lista->is_array()) throw std::invalid_argument("esperado um objeto com \"datasets\"");
    TFDJSONDataSets ds;
    for (const auto& t : lista->get_array()) ds.Adicionar(TabelaDeJson(t));
    return ds;
}

}  // namespace orvalis
