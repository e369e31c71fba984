/*
 * Turns one finished call into a row of the audit trail and stores it. AuditarChamada hands the
 * method's description, the checked inputs and the answer to MontarLinhaAuditoria, which pairs the
 * values with the declared parameters by position. Two sets of values are kept on the way: masked
 * copies, which become the row's JSON texts, and the values as they came, from which the target
 * text is put together. The helpers accept JSON of any shape and pass over what they do not
 * recognise, so an odd value does not stop the row.
 */
#include "servidor/rpc/auditoria.hpp"

#include "common/log.hpp"
#include "common/texto.hpp"
#include "servidor/rpc/despachante.hpp"

#include <boost/json.hpp>

#include <map>

namespace json = boost::json;

namespace orvalis {

namespace {

// An identity without a kind gives an empty text. The switch has no default, so the compiler can
// warn when a new kind is added and not handled here.
std::string_view TipoChave(Identidade::Tipo tipo) {
    switch (tipo) {
        case Identidade::Tipo::Sessao: return "sessao";
        case Identidade::Tipo::ApiKey: return "api";
        case Identidade::Tipo::Manutencao: return "manutencao";
        case Identidade::Tipo::Nenhuma: break;
    }
    return "";
}

// Null and "" count as empty; 0 and false do not, so as secrets they are masked.
bool Vazio(const json::value& v) { return v.is_null() || (v.is_string() && v.get_string().empty()); }

// A secret's value masked; an empty one stays empty (an edit that keeps the stored password
// sends it empty, and the trail should say so).
json::value Mascarado(const json::value& v) { return Vazio(v) ? v : json::value(kSegredoMascarado); }

// A container with the cells of its secret columns masked.
json::value ContainerMascarado(json::value v) {
    // `v` is a copy, so masking leaves the caller's value as it was. Anything that is not shaped
    // like a container comes back unchanged.
    if (!v.is_object()) return v;
    json::value* conjuntos = v.as_object().if_contains("datasets");
    if (!conjuntos || !conjuntos->is_array()) return v;
    for (json::value& ds : conjuntos->as_array()) {
        if (!ds.is_object()) continue;
        const json::value* colunas = ds.as_object().if_contains("columns");
        json::value* linhas = ds.as_object().if_contains("rows");
        // A dataset without both arrays is skipped alone; the ones after it are still masked.
        if (!colunas || !colunas->is_array() || !linhas || !linhas->is_array()) continue;
        // Secret columns are found once by name and then masked by position in each row: if the
        // second of three columns is secret, cell 1 of every row is replaced. A row shorter than
        // its column list is masked as far as it goes.
        std::vector<size_t> secretas;
        for (size_t i = 0; i < colunas->as_array().size(); ++i) {
            const json::value& c = colunas->as_array()[i];
            const json::value* nome = c.is_object() ? c.as_object().if_contains("name") : nullptr;
            if (nome && nome->is_string() && NomeDeSegredo(nome->get_string())) secretas.push_back(i);
        }
        for (json::value& linha : linhas->as_array())
            if (linha.is_array())
                for (size_t i : secretas)
                    if (i < linha.as_array().size()) linha.as_array()[i] = Mascarado(linha.as_array()[i]);
    }
    return v;
}

// The secret mark is tested first, so a container that is itself marked secret is replaced whole
// and not cell by cell.
json::value ValorMascarado(const ParamInfo& p, const json::value& v) {
    if (p.segredo) return Mascarado(v);
    if (p.tipo == TipoParam::DataSets) return ContainerMascarado(v);
    return v;
}

// A column of the first record of a container, or null.
json::value CelulaDoPrimeiroRegistro(const json::value& v, std::string_view coluna) {
    // Each level is checked before it is opened, so a missing dataset, column list or row gives
    // null instead of raising. Only the first dataset and its first row are looked at.
    const json::value* conjuntos = v.is_object() ? v.as_object().if_contains("datasets") : nullptr;
    if (!conjuntos || !conjuntos->is_array() || conjuntos->as_array().empty()) return nullptr;
    const json::value& ds = conjuntos->as_array()[0];
    const json::value* colunas = ds.is_object() ? ds.as_object().if_contains("columns") : nullptr;
    const json::value* linhas = ds.is_object() ? ds.as_object().if_contains("rows") : nullptr;
    if (!colunas || !colunas->is_array() || !linhas || !linhas->is_array() || linhas->as_array().empty()) return nullptr;
    const json::value& linha = linhas->as_array()[0];
    for (size_t i = 0; i < colunas->as_array().size(); ++i) {
        const json::value& c = colunas->as_array()[i];
        const json::value* nome = c.is_object() ? c.as_object().if_contains("name") : nullptr;
        if (nome && nome->is_string() && IgualSemCaixa(nome->get_string(), coluna))
            return linha.is_array() && i < linha.as_array().size() ? linha.as_array()[i] : json::value(nullptr);
    }
    return nullptr;
}

// Text for the target: a string goes in without quotes, null becomes "?", and anything else is
// written as JSON, so the number 12 gives "12".
std::string Texto(const json::value& v) {
    if (v.is_string()) return std::string(v.get_string());
    if (v.is_null()) return "?";
    return json::serialize(v);
}

}  // namespace

// Works in three passes: the inputs, then the answer, then the target. The target comes last
// because its pieces may name an output, such as an id known only after the call.
LinhaAuditoria MontarLinhaAuditoria(const Metodo& m, const std::vector<json::value>& entradas, const ContextoChamada& contexto,
                                    const Resposta& resposta, const std::function<std::optional<int>(int)>& oltDaConcessao) {
    LinhaAuditoria l;
    l.data = DataHora::Agora();
    l.idUsuario = contexto.identidade.idUsuario;
    l.tipoChave = TipoChave(contexto.identidade.tipo);
    l.ip = contexto.ip;
    l.metodo = m.nome;
    l.status = resposta.status;

    // every value by parameter name: the inputs as checked, the outputs as answered
    std::map<std::string, json::value> valores;
    json::object argumentos;
    // Counts inputs only, since `entradas` has no place for output parameters. With inputs A and
    // B, an output and then input C, C is `entradas[2]` although it is the fourth parameter.
    size_t n = 0;
    for (const ParamInfo& p : m.parametros) {
        if (p.direcao != Direcao::Entrada) continue;
        // An input missing from the end of the list is recorded as null.
        const json::value& v = n < entradas.size() ? entradas[n] : json::value(nullptr);
        ++n;
        // Stored unmasked and under the lower-case name, so that the target finds it whatever case
        // the method's declaration uses.
        valores[Minusculas(p.nome)] = v;
        // Comparing addresses picks out the first declared parameter, which holds the key when
        // `temKey` is set. This works because `p` is a reference into `m.parametros`; with a copy
        // the test would never match.
        if (&p == &m.parametros[0] && m.temKey) continue;  // who called is in its own columns
        argumentos[p.nome] = ValorMascarado(p, v);
    }
    l.argumentos = json::serialize(argumentos);

    // With the error code, a body that is not JSON leaves `objeto` null instead of raising.
    // `objeto` points into `corpo`, which therefore has to live as long as it is used.
    json::error_code ec;
    json::value corpo = json::parse(resposta.corpo, ec);
    const json::object* objeto = !ec && corpo.is_object() ? &corpo.as_object() : nullptr;
    // A failed call records no outputs, only its error: the text in "error" or, without one, the
    // status, as in "HTTP 500".
    if (resposta.status != 200) {
        const json::value* erro = objeto ? objeto->if_contains("error") : nullptr;
        l.erro = erro && erro->is_string() ? std::string(erro->get_string()) : "HTTP " + std::to_string(resposta.status);
    } else if (const json::value* r = objeto ? objeto->if_contains("result") : nullptr; r && r->is_array()) {
        json::object resultado;
        // Position in the answer's array, which holds the outputs in declared order and then the
        // return value. For OltsDetalhes that is Codigo, IP, Nome, Modelo and the boolean.
        size_t i = 0;
        // Takes one output: a text named Erro becomes the row's error and stays out of the result,
        // and everything else goes into the result, masked where needed.
        auto saida = [&](const std::string& nome, bool segredo, const json::value& v) {
            valores[Minusculas(nome)] = v;
            if (IgualSemCaixa(nome, "Erro") && v.is_string()) l.erro = std::string(v.get_string());
            else resultado[nome] = segredo ? Mascarado(v) : v.is_object() ? ContainerMascarado(v) : v;
        };
        for (const ParamInfo& p : m.parametros)
            if (p.direcao == Direcao::Saida && i < r->as_array().size()) saida(p.nome, p.segredo, r->as_array()[i++]);
        // After the loop `i` stands just past the outputs, which is where the return value is.
        if (m.resultado && i < r->as_array().size()) saida("result", false, r->as_array()[i]);
        l.resultado = json::serialize(resultado);
    }

    // The target is joined from pieces in order. A piece without a parameter is fixed text; the
    // others are replaced by the value of the input or output they name.
    if (m.auditoria)
        for (const Auditoria::Pedaco& p : m.auditoria->alvo) {
            if (p.parametro.empty()) {
                l.alvo += p.texto;
                continue;
            }
            // An unknown name becomes null and shows as "?", so the target keeps its shape.
            auto it = valores.find(Minusculas(p.parametro));
            json::value v = it == valores.end() ? json::value(nullptr) : it->second;
            if (!p.coluna.empty()) v = CelulaDoPrimeiroRegistro(v, p.coluna);
            // The value is a grant's id and the target shows its OLT: grant 7 on OLT 12 adds "12",
            // and "? (concessão 7)" when no OLT is found. A value that is not an integer is
            // written as it is.
            if (p.olt && v.is_int64()) {
                std::optional<int> olt = oltDaConcessao ? oltDaConcessao(int(v.get_int64())) : std::nullopt;
                l.alvo += olt ? std::to_string(*olt) : "? (concessão " + std::to_string(v.get_int64()) + ")";
            } else {
                l.alvo += Texto(v);
            }
        }
    return l;
}

// Both handlers are needed: an exception leaving a noexcept function ends the whole process.
void AuditarChamada(TServerContainer1& container, const ChamadaPreparada& c, const Resposta& resposta) noexcept {
    try {
        PoolBanco& banco = container.BancoSistema();
        GravarAuditoria(banco, MontarLinhaAuditoria(*c.metodo, c.entradas, c.contexto, resposta,
                                                    [&](int grant) { return OltDaConcessao(banco, grant); }));
    } catch (const std::exception& e) {
        SalvarLog("Erro [Auditoria]: " + c.metodo->nome + ": " + MensagemSemValores(e));
    } catch (...) {
        SalvarLog("Erro [Auditoria]: " + c.metodo->nome);
    }
}

}  // namespace orvalis
