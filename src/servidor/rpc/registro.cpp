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

Acesso Acesso::DonoDaConcessao(std::string parametro) {
    std::vector<std::string> lidos{parametro};
    std::string descricao = "administrators; the user holding the grant named by " + parametro +
                            " (session key) or that grant's own API key";
    Acesso a = Por([parametro = std::move(parametro)](TServerContainer1& c, const Identidade& quem, const Entradas& e) {
        std::optional<int> grant = e.Inteiro(parametro);
        if (!grant) return false;
        if (quem.tipo == Identidade::Tipo::ApiKey) return quem.idGrant == *grant;
        return quem.tipo == Identidade::Tipo::Sessao && c.DonoDaConcessao(*grant) == quem.idUsuario;
    }, std::move(lidos));
    a.descricao = std::move(descricao);
    return a;
}

Metodo Metodo::TextoAte(std::string_view parametro, size_t maximo) && {
    for (ParamInfo& p : parametros)
        if (IgualSemCaixa(p.nome, parametro) && p.direcao == Direcao::Entrada && p.tipo == TipoParam::Texto) {
            p.maxTexto = maximo;
            return std::move(*this);
        }
    throw std::logic_error("o método " + nome + " não tem a entrada de texto '" + std::string(parametro) + "'");
}

Metodo Metodo::Simultaneas(std::string chave, long long padrao) && {
    simultaneas = LimiteSimultaneas{std::move(chave), padrao};
    return std::move(*this);
}

Acesso Acesso::ConcessaoDoMikrotik(std::string parametro) {
    std::vector<std::string> lidos{parametro};
    return Por([parametro = std::move(parametro)](TServerContainer1& c, const Identidade& quem, const Entradas& e) {
        std::optional<int> mikrotik = e.Inteiro(parametro);
        if (!mikrotik) return false;
        const bool usuario = quem.tipo == Identidade::Tipo::Sessao || quem.tipo == Identidade::Tipo::ApiKey;
        return usuario && quem.idUsuario > 0 && c.TemConcessaoMikrotik(quem.idUsuario, *mikrotik);
    }, std::move(lidos));
}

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
    if (!v || !v->is_int64()) return std::nullopt;
    return int(v->get_int64());
}

namespace conv {

std::string Texto(const json::value& v) {
    if (!v.is_string()) throw ErroChamada(400, "esperado texto");
    return std::string(v.get_string());
}

int Inteiro(const json::value& v) {
    long long n;
    if (v.is_int64()) n = v.get_int64();
    else if (v.is_uint64() && v.get_uint64() <= uint64_t(INT32_MAX)) n = (long long)v.get_uint64();
    else if (v.is_double() && std::trunc(v.get_double()) == v.get_double() && std::abs(v.get_double()) < 3e9) n = (long long)v.get_double();
    else throw ErroChamada(400, "esperado número inteiro");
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
        case TipoParam::DataHora: return json::string(s);
        case TipoParam::Inteiro: {
            long long n;
            if (!ParaInteiro(s, n)) throw ErroChamada(400, "esperado número inteiro");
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
    for (const std::string& lido : m.acesso.parametros) {
        auto p = std::find_if(m.parametros.begin(), m.parametros.end(),
                              [&](const ParamInfo& i) { return IgualSemCaixa(i.nome, lido); });
        if (p == m.parametros.end() || p->direcao != Direcao::Entrada || p->tipo != TipoParam::Inteiro)
            throw std::logic_error("a regra de acesso de " + m.nome + " lê o parâmetro '" + lido +
                                   "', que não é uma entrada inteira do método");
    }
    std::string chave = Minusculas(m.nome);
    if (indice_.count(chave)) throw std::logic_error("método publicado duas vezes: " + m.nome);
    indice_[chave] = metodos_.size();
    metodos_.push_back(std::move(m));
}

const Metodo* Registro::Achar(std::string_view nome) const {
    auto it = indice_.find(Minusculas(nome));
    return it == indice_.end() ? nullptr : &metodos_[it->second];
}

}  // namespace orvalis
