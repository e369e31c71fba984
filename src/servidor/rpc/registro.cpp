/*
 * Holds the table of published methods and the pieces used around a call to one of them: access
 * rules, input lookup and conversion between JSON and C++ values. At start, a method description
 * is refined through its chained setters, checked and stored by Adicionar, and may then be marked
 * by Auditar, which finds it by name and so must come after. During a call, a rule reads the
 * inputs through Entradas, while the conv functions turn JSON values into typed arguments and
 * results back into JSON. Mistakes in a declaration raise std::logic_error; bad input from a
 * caller raises ErroChamada with status 400.
 */
#include "servidor/rpc/registro.hpp"

#include "common/json.hpp"
#include "common/texto.hpp"
#include "servidor/rpc/container.hpp"

#include <boost/json.hpp>

#include <algorithm>

namespace json = boost::json;

namespace orvalis {

std::string_view NomeTipoParam(TipoParam tipo) {
    switch (tipo) {
        case TipoParam::Texto: return "string";
        case TipoParam::Inteiro: return "Integer";
        case TipoParam::Booleano: return "Boolean";
        case TipoParam::DataHora: return "TDateTime";
        case TipoParam::DataSets: return "TFDJSONDataSets";
    }
    return "?";
}

// An API key is compared with the grant id it already carries, so no query is made; a session key
// needs the grant's owner from the system database. A missing or non-integer input refuses the
// call, as does any other kind of identity.
Acesso Acesso::DonoDaConcessao(std::string parametro) {
    std::vector<std::string> lidos{parametro};
    std::string descricao = "administrators; the user holding the grant named by " + parametro +
                            " (session key) or that grant's own API key";
    // The capture moves the name away, so the list of read parameters and the description must be
    // built before this line.
    Acesso a = Por([parametro = std::move(parametro)](TServerContainer1& c, const Identidade& quem, const Entradas& e) {
        std::optional<int> grant = e.Inteiro(parametro);
        if (!grant) return false;
        if (quem.tipo == Identidade::Tipo::ApiKey) return quem.idGrant == *grant;
        return quem.tipo == Identidade::Tipo::Sessao && c.DonoDaConcessao(*grant) == quem.idUsuario;
    }, std::move(lidos));
    a.descricao = std::move(descricao);
    return a;
}

// Callable on a temporary only, so it chains straight onto Publicar(...) and moves the description
// along. An out parameter or a non-text input of that name counts as not found.
Metodo Metodo::TextoAte(std::string_view parametro, size_t maximo) && {
    for (ParamInfo& p : parametros)
        if (IgualSemCaixa(p.nome, parametro) && p.direcao == Direcao::Entrada && p.tipo == TipoParam::Texto) {
            p.maxTexto = maximo;
            return std::move(*this);
        }
    throw std::logic_error("o método " + nome + " não tem a entrada de texto '" + std::string(parametro) + "'");
}

Metodo Metodo::Segredo(std::string_view parametro) && {
    for (ParamInfo& p : parametros)
        if (IgualSemCaixa(p.nome, parametro)) {
            p.segredo = true;
            return std::move(*this);
        }
    throw std::logic_error("o método " + nome + " não tem o parâmetro '" + std::string(parametro) + "'");
}

// Case and underscores are dropped before matching: "API_KEY" becomes "apikey" and matches by its
// ending. "key" counts only at the end, so "KeyId" is no secret, while the listed words match
// anywhere in the name.
bool NomeDeSegredo(std::string_view nome) {
    std::string n;
    for (char c : Minusculas(nome))
        if (c != '_') n += c;
    for (std::string_view parte : {"senha", "password", "passwd", "secret", "segredo", "community", "chave"})
        if (Contem(n, parte)) return true;
    return n.ends_with("key");
}

Metodo Metodo::Simultaneas(std::string chave, long long padrao) && {
    simultaneas = LimiteSimultaneas{std::move(chave), padrao};
    return std::move(*this);
}

// Session and API key callers are both judged by their user's router grants, so an API key's own
// grant id plays no part here. An id of zero or less is refused without a query.
Acesso Acesso::ConcessaoDoMikrotik(std::string parametro) {
    std::vector<std::string> lidos{parametro};
    return Por([parametro = std::move(parametro)](TServerContainer1& c, const Identidade& quem, const Entradas& e) {
        std::optional<int> mikrotik = e.Inteiro(parametro);
        if (!mikrotik) return false;
        const bool usuario = quem.tipo == Identidade::Tipo::Sessao || quem.tipo == Identidade::Tipo::ApiKey;
        return usuario && quem.idUsuario > 0 && c.TemConcessaoMikrotik(quem.idUsuario, *mikrotik);
    }, std::move(lidos));
}

// Values hold inputs only, so out parameters are skipped when counting: with A in, B out, C in,
// the value of C is at index 1. The pointer refers to the caller's vector and lives no longer than
// it does.
const json::value* Entradas::Obter(std::string_view nome) const {
    size_t n = 0;
    for (const auto& p : params_) {
        if (p.direcao != Direcao::Entrada) continue;
        if (IgualSemCaixa(p.nome, nome)) return n < valores_.size() ? &valores_[n] : nullptr;
        ++n;
    }
    return nullptr;
}

std::optional<int> Entradas::Inteiro(std::string_view nome) const {
    const json::value* v = Obter(nome);
    // Only a number stored as int64 answers; the access rules above take nullopt as a refusal.
    if (!v || !v->is_int64()) return std::nullopt;
    return int(v->get_int64());
}

namespace conv {

std::string Texto(const json::value& v) {
    if (!v.is_string()) throw ErroChamada(400, "esperado texto");
    return std::string(v.get_string());
}

// JSON may carry a whole number as int64, uint64 or double: 12.0 gives 12, while 12.5 is refused.
int Inteiro(const json::value& v) {
    long long n;
    if (v.is_int64()) n = v.get_int64();
    else if (v.is_uint64() && v.get_uint64() <= uint64_t(INT32_MAX)) n = (long long)v.get_uint64();
    else if (v.is_double() && std::trunc(v.get_double()) == v.get_double() && std::abs(v.get_double()) < 3e9) n = (long long)v.get_double();
    else throw ErroChamada(400, "esperado número inteiro");
    // The bound of 3e9 on doubles only keeps the cast to long long defined; a value such as 2.5e9
    // passes it and is refused here.
    if (n < INT32_MIN || n > INT32_MAX) throw ErroChamada(400, "número inteiro fora do intervalo de 32 bits");
    return int(n);
}

bool Booleano(const json::value& v) {
    if (!v.is_bool()) throw ErroChamada(400, "esperado true ou false");
    return v.get_bool();
}

DataHora Data(const json::value& v) {
    if (v.is_string())
        if (auto d = DataHora::DeTexto(v.get_string())) return *d;
    throw ErroChamada(400, "esperada data no formato yyyy-mm-ddThh:nn:ss.zzz");
}

TFDJSONDataSets DataSets(const json::value& v) {
    // Only std::invalid_argument is the caller's fault and becomes a 400; other exceptions pass
    // through unchanged.
    try {
        return DataSetsDeJson(v);
    } catch (const std::invalid_argument& e) {
        throw ErroChamada(400, std::string("conjunto de dados inválido: ") + e.what());
    }
}

json::value Json(const std::string& v) { return json::string(v); }
json::value Json(int v) { return v; }
json::value Json(bool v) { return v; }
json::value Json(const DataHora& v) { return json::string(v.Texto()); }
json::value Json(const std::optional<TFDJSONDataSets>& v) { return v ? DataSetsParaJson(*v) : json::value(nullptr); }
json::value Json(const TFDJSONDataSets& v) { return DataSetsParaJson(v); }
json::value Json(std::optional<DataSetsJson>&& v) { return v ? DataSetsParaJson(std::move(*v)) : json::value(nullptr); }

json::value DeSegmento(const std::string& s, TipoParam tipo) {
    switch (tipo) {
        case TipoParam::Texto:
        // A date stays text here; its format is checked when Data converts the value.
        case TipoParam::DataHora: return json::string(s);
        case TipoParam::Inteiro: {
            long long n;
            if (!ParaInteiro(s, n)) throw ErroChamada(400, "esperado número inteiro");
            // The 32-bit range is not checked here but in conv::Inteiro.
            return n;
        }
        case TipoParam::Booleano:
            if (IgualSemCaixa(s, "true")) return true;
            if (IgualSemCaixa(s, "false")) return false;
            throw ErroChamada(400, "esperado true ou false");
        case TipoParam::DataSets: {
            json::error_code ec;
            json::value v = json::parse(s, ec);
            if (ec) throw ErroChamada(400, "conjunto de dados inválido: JSON malformado");
            return v;
        }
    }
    return nullptr;
}

}  // namespace conv

void Registro::Adicionar(Metodo m) {
    // Without this check, a misspelt name would leave the rule with no value to read, and it would
    // refuse callers at run time instead of stopping the start.
    for (const std::string& lido : m.acesso.parametros) {
        auto p = std::find_if(m.parametros.begin(), m.parametros.end(),
                              [&](const ParamInfo& i) { return IgualSemCaixa(i.nome, lido); });
        if (p == m.parametros.end() || p->direcao != Direcao::Entrada || p->tipo != TipoParam::Inteiro)
            throw std::logic_error("a regra de acesso de " + m.nome + " lê o parâmetro '" + lido +
                                   "', que não é uma entrada inteira do método");
    }
    if (indice_.count(m.nome)) throw std::logic_error("método publicado duas vezes: " + m.nome);
    // The index is the size before the push, so these two lines must keep their order. Growing the
    // vector can move its elements, so a pointer from Achar must not be held across a later
    // Adicionar.
    indice_[m.nome] = metodos_.size();
    metodos_.push_back(std::move(m));
}

// Cuts the target into literal and parameter pieces, consuming the text from the left. "grant {Id}
// em {Id:olt}" gives the literal "grant ", the value of Id, the literal " em " and the OLT of the
// grant Id names.
void Registro::Auditar(std::string_view nome, std::string_view alvo) {
    auto it = indice_.find(nome);
    if (it == indice_.end()) throw std::logic_error("auditoria de um método não publicado: " + std::string(nome));
    Metodo& m = metodos_[it->second];
    if (m.auditoria) throw std::logic_error("auditoria declarada duas vezes: " + m.nome);
    auto erro = [&](std::string_view porque) {
        return std::logic_error("alvo da auditoria de " + m.nome + " (" + std::string(alvo) + "): " + std::string(porque));
    };
    Auditoria a;
    while (!alvo.empty()) {
        size_t abre = alvo.find('{');
        // Also true when no brace is left (npos); the rest is then one last literal.
        if (abre != 0) {
            std::string_view texto = alvo.substr(0, abre);
            if (texto.find('}') != std::string_view::npos) throw erro("'}' sem '{'");
            a.alvo.push_back({std::string(texto), {}, {}, false});
            if (abre == std::string_view::npos) break;
            alvo.remove_prefix(abre);
        }
        size_t fecha = alvo.find('}');
        if (fecha == std::string_view::npos) throw erro("'{' sem '}'");
        std::string_view dentro = alvo.substr(1, fecha - 1);
        alvo.remove_prefix(fecha + 1);
        Auditoria::Pedaco p;
        // The suffix goes first, so that the dot and name lookups below see the bare name.
        if (dentro.ends_with(":olt")) {
            p.olt = true;
            dentro.remove_suffix(4);
        }
        if (size_t ponto = dentro.find('.'); ponto != std::string_view::npos) {
            p.coluna = std::string(dentro.substr(ponto + 1));
            dentro = dentro.substr(0, ponto);
        }
        auto param = std::find_if(m.parametros.begin(), m.parametros.end(),
                                  [&](const ParamInfo& i) { return IgualSemCaixa(i.nome, dentro); });
        if (param == m.parametros.end()) throw erro("o método não tem o parâmetro '" + std::string(dentro) + "'");
        // A column needs a container input and cannot be joined with ":olt", which needs an
        // integer input.
        if (!p.coluna.empty() && (param->tipo != TipoParam::DataSets || param->direcao != Direcao::Entrada || p.olt))
            throw erro("'" + param->nome + "' não é um conjunto de dados de entrada");
        if (p.olt && (param->tipo != TipoParam::Inteiro || param->direcao != Direcao::Entrada))
            throw erro("'" + param->nome + "' não é uma entrada inteira");
        // A secret may not be part of a target, whether marked on the parameter or told by the
        // column's name.
        if (param->segredo || NomeDeSegredo(p.coluna)) throw erro("'" + param->nome + "' é um segredo");
        p.parametro = param->nome;
        a.alvo.push_back(std::move(p));
    }
    // Set only once the whole target has parsed, so an error leaves the method unmarked.
    m.auditoria = std::move(a);
}

const Metodo* Registro::Achar(std::string_view nome) const {
    auto it = indice_.find(nome);
    return it == indice_.end() ? nullptr : &metodos_[it->second];
}

}  // namespace orvalis
