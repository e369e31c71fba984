/*
 * Describes the registered methods twice: as an HTML page for people and as an OpenAPI document
 * for tools. Both outputs walk the registry in its own order and share the access text and the
 * example bodies, so they agree with each other. In both, input parameters form a positional JSON
 * array, and the out parameters followed by the return value form the result array. Nothing is
 * cached: a call builds its text anew from the registry it is given.
 */
#include "servidor/web/referencia_api.hpp"

#include <boost/json.hpp>

#include <cctype>

namespace json = boost::json;

namespace orvalis {

namespace {

// Ends in a slash because the method name is appended to it directly, in the page as in the
// document's paths.
const char* kPrefixo = "/datasnap/rest/TMetodosFH/";
const char* kAuditada = "Changes something: each call that runs leaves a row in the audit trail (secrets masked).";

// Gives the access rule in words. Only a method of type Regra gets past the switch, and its own
// description, when present, wins over the generated sentence.
std::string QuemPode(const Metodo& m) {
    switch (m.acesso.tipo) {
        case Acesso::Tipo::Livre: return "anyone (no key)";
        case Acesso::Tipo::Autenticado: return "any valid key";
        case Acesso::Tipo::Administrador: return "administrators";
        case Acesso::Tipo::Regra: break;
    }
    if (!m.acesso.descricao.empty()) return m.acesso.descricao;
    std::string r = "administrators; other keys as the method's rule decides";
    // Names the parameters the rule looks at: A and B give "decides on A, B", and with none the
    // sentence ends at "decides".
    for (size_t i = 0; i < m.acesso.parametros.size(); ++i)
        r += (i ? ", " : " on ") + m.acesso.parametros[i];
    return r;
}

// A cell of a declared column: its wire type, or null.
json::object EsquemaCelula(std::string_view tipo) {
    // JSON Schema takes a list of types as alternatives, so a cell may be null whatever its
    // column's type.
    auto ou = [](const char* t) { return json::object{{"type", json::array{t, "null"}}}; };
    if (tipo == "integer" || tipo == "largeint") return ou("integer");
    if (tipo == "float") return ou("number");
    if (tipo == "boolean") return ou("boolean");
    // A type name not matched above is described as a plain string; only datetime also gets a
    // pattern, which demands three digits of milliseconds and admits no time zone.
    json::object o = ou("string");
    if (tipo == "datetime") o["pattern"] = "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}$";
    return o;
}

// The container a method answers with its one table declared: name, columns exactly as the
// answer carries them, and rows whose cells have the columns' types.
json::object EsquemaTabela(const TabelaDeclarada& t) {
    json::array colunas, celulas;
    std::string descricao = std::string("One table, ") + t.nome + ":";
    for (const auto& c : t.colunas) {
        json::object coluna{{"name", c.nome}, {"type", c.tipo}};
        // The size is written only when positive. The columns are compared as a constant below, so
        // a size present on one side and absent on the other makes an answer fail the schema.
        if (c.tamanho > 0) coluna["size"] = c.tamanho;
        colunas.push_back(std::move(coluna));
        celulas.push_back(EsquemaCelula(c.tipo));
        // Comparing addresses finds the first column, which gets a space instead of a comma: "One
        // table, T: A (integer), B (string)".
        descricao += std::string(&c == &t.colunas.front() ? " " : ", ") + c.nome + " (" + c.tipo + ")";
    }
    // The cell count is read before celulas is moved away on the next statement. Equal minimum and
    // maximum make a row have exactly one cell per column.
    json::object linha{{"type", "array"}, {"minItems", celulas.size()}, {"maxItems", celulas.size()}};
    linha["prefixItems"] = std::move(celulas);
    // "const" asks for an identical value, so a renamed, added or reordered column in the answer
    // no longer matches until the declaration is changed too.
    json::object propriedades{{"name", json::object{{"const", t.nome}}},
                              {"columns", json::object{{"const", std::move(colunas)}}},
                              {"rows", json::object{{"type", "array"}, {"items", std::move(linha)}}}};
    json::object tabela{{"type", "object"}, {"required", json::array{"name", "columns", "rows"}}};
    tabela["properties"] = std::move(propriedades);
    // prefixItems alone would not fix the length; the two limits of 1 make it exactly one table.
    json::object lista{{"type", "array"}, {"minItems", 1}, {"maxItems", 1}};
    lista["prefixItems"] = json::array{std::move(tabela)};
    json::object r{{"type", "object"}, {"description", descricao}, {"required", json::array{"datasets"}}};
    r["properties"] = json::object{{"datasets", std::move(lista)}};
    return r;
}

// The server entry of the document: the host it was asked from, when it is a plain host name or
// address with an optional port (nothing that would turn the URL into another one).
std::string Servidor(std::string_view endereco) {
    if (endereco.empty() || endereco.size() > 255) return "/";
    // Brackets and colons are let through for IPv6 addresses. The cast is needed because isalnum
    // is undefined for negative char values.
    for (char c : endereco)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']') return "/";
    return "http://" + std::string(endereco);
}

// JSON Schema of one parameter or result type on the wire.
json::object Esquema(TipoParam tipo) {
    // The DataSets reference must match the schema name in the components that ReferenciaOpenApi
    // writes. A value outside the enumeration gives an empty schema, which accepts anything.
    switch (tipo) {
        case TipoParam::Texto: return {{"type", "string"}};
        case TipoParam::Inteiro: return {{"type", "integer"}, {"format", "int32"}};
        case TipoParam::Booleano: return {{"type", "boolean"}};
        case TipoParam::DataHora:
            return {{"type", "string"}, {"description", "local time yyyy-mm-ddThh:nn:ss.zzz; zero date 1899-12-30T00:00:00.000"}};
        case TipoParam::DataSets: return {{"$ref", "#/components/schemas/TFDJSONDataSets"}};
    }
    return {};
}

// The type names shown in the HTML page; they should tell the same as Esquema does for the OpenAPI
// document.
std::string NomeJson(TipoParam tipo) {
    switch (tipo) {
        case TipoParam::Texto: return "string";
        case TipoParam::Inteiro: return "integer";
        case TipoParam::Booleano: return "boolean";
        case TipoParam::DataHora: return "string (date-time)";
        case TipoParam::DataSets: return "datasets object";
    }
    return "?";
}

// A sample value that fits the type's schema. Only a text parameter named exactly "Key" shows the
// key placeholder; other texts show dots.
json::value Exemplo(TipoParam tipo, const std::string& nome) {
    switch (tipo) {
        case TipoParam::Texto: return json::value(nome == "Key" ? "<key>" : "...");
        case TipoParam::Inteiro: return 1;
        case TipoParam::Booleano: return true;
        case TipoParam::DataHora: return "2026-01-31T12:00:00.000";
        case TipoParam::DataSets: return json::parse(R"({"datasets":[]})");
    }
    return nullptr;
}

// Out parameters are skipped because the caller does not send them: a text Key, an integer and an
// out parameter give ["<key>",1].
json::array CorpoExemplo(const Metodo& m) {
    json::array a;
    for (const auto& p : m.parametros)
        if (p.direcao == Direcao::Entrada) a.push_back(Exemplo(p.tipo, p.nome));
    return a;
}

// Replaces one character at a time, so the ampersands it adds are not escaped again. Single quotes
// stay as they are, so the result belongs in text or in double-quoted attributes.
std::string Html(std::string_view t) {
    std::string r;
    for (char c : t) {
        switch (c) {
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '&': r += "&amp;"; break;
            case '"': r += "&quot;"; break;
            default: r += c;
        }
    }
    return r;
}

// True when the key travels in the Authorization header: the method needs one and has no parameter
// for it. ReferenciaOpenApi tests the opposite condition to drop the bearer requirement, so the
// two must change together.
bool UsaCabecalho(const Metodo& m) { return !m.temKey && m.acesso.tipo != Acesso::Tipo::Livre; }

}  // namespace

std::string ReferenciaHtml(const Registro& registro) {
    std::string h =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Orvalis API</title>\n"
        "<style>body{font-family:sans-serif;margin:2em;max-width:70em}table{border-collapse:collapse}"
        "td,th{border:1px solid #ccc;padding:.2em .5em;text-align:left}h2{margin-top:2em}"
        "pre{background:#f4f4f4;padding:.5em;overflow-x:auto}</style></head><body>\n"
        "<h1>Orvalis API reference</h1>\n"
        "<p>Every method is called as <code>POST " +
        std::string(kPrefixo) +
        "&lt;Method&gt;</code> with a JSON array of its input parameters in order; the answer is "
        "<code>{\"result\":[out parameters…, return value]}</code>. Methods with a <code>Key</code> parameter take the "
        "key there; the others read <code>Authorization: Bearer &lt;key&gt;</code>. The same document for tools: "
        "<a href=\"/api/openapi.json\">/api/openapi.json</a>.</p>\n<ul>\n";
    // The link target and the id of the heading below are built from the same escaped name;
    // changing one alone breaks the index.
    for (const auto& m : registro.Metodos()) h += "<li><a href=\"#" + Html(m.nome) + "\">" + Html(m.nome) + "</a></li>\n";
    h += "</ul>\n";
    for (const auto& m : registro.Metodos()) {
        h += "<h2 id=\"" + Html(m.nome) + "\">" + Html(m.nome) + "</h2>\n<p>Who may call it: " + Html(QuemPode(m)) +
             (m.auditoria ? std::string(". ") + kAuditada : std::string()) + "</p>\n<table><tr><th>Parameter</th><th>JSON type</th><th>Direction</th></tr>\n";
        for (const auto& p : m.parametros)
            h += "<tr><td>" + Html(p.nome) + "</td><td>" + NomeJson(p.tipo) + "</td><td>" +
                 (p.direcao == Direcao::Entrada ? "in" : "out") + "</td></tr>\n";
        // An empty resultado marks a procedure, which returns nothing beyond its out parameters.
        h += "</table>\n<p>Result: " + (m.resultado ? NomeJson(*m.resultado) : std::string("none (a procedure)")) + "</p>\n";
        // The header's placeholder is already written with entities, while the body is serialized
        // first and escaped afterwards, so its quotes and angle brackets display correctly.
        h += "<pre>curl -s -X POST" + std::string(UsaCabecalho(m) ? " -H 'Authorization: Bearer &lt;key&gt;'" : "") +
             " -d '" + Html(json::serialize(CorpoExemplo(m))) + "' http://&lt;host&gt;:211" + kPrefixo + Html(m.nome) +
             "</pre>\n";
    }
    return h + "</body></html>\n";
}

std::string ReferenciaOpenApi(const Registro& registro, std::string_view endereco) {
    // the fixed parts are written as JSON text; what the registry knows is filled in below
    const json::value erro = json::parse(
        R"({"application/json":{"schema":{"$ref":"#/components/schemas/Erro"}}})");
    json::object paths;
    for (const auto& m : registro.Metodos()) {
        json::array entradas, saidas;
        for (const auto& p : m.parametros) {
            json::object e = Esquema(p.tipo);
            e["title"] = p.nome;
            // "password" is a hint for tools to hide the input and does not restrict the value.
            // The schema of a text has no other format for it to overwrite.
            if (p.segredo && p.tipo == TipoParam::Texto) e["format"] = "password";
            (p.direcao == Direcao::Entrada ? entradas : saidas).push_back(std::move(e));
        }
        if (m.resultado) {
            // A table declaration is looked up only for methods returning data sets; without one
            // the result falls back to the general TFDJSONDataSets schema.
            const TabelaDeclarada* declarada = *m.resultado == TipoParam::DataSets ? TabelaDoMetodo(m.nome) : nullptr;
            json::object e = declarada ? EsquemaTabela(*declarada) : Esquema(*m.resultado);
            if (*m.resultado == TipoParam::DataSets) {
                // A data set result may also be null, so its schema becomes one of two
                // alternatives. It is moved into the list first, and e is then reset to an empty
                // object to hold oneOf.
                json::object nulo;
                nulo["type"] = "null";
                json::array alternativas;
                alternativas.push_back(std::move(e));
                alternativas.push_back(std::move(nulo));
                e = json::object();
                e["oneOf"] = std::move(alternativas);
            }
            // Set after the wrapping so that the title sits on the outer schema; the return value
            // is then added last, behind the out parameters.
            e["title"] = "result";
            saidas.push_back(std::move(e));
        }
        json::object corpo;
        corpo["type"] = "array";
        // Both limits are read before entradas is moved: two input parameters demand an array of
        // exactly two items.
        corpo["minItems"] = entradas.size();
        corpo["maxItems"] = entradas.size();
        corpo["prefixItems"] = std::move(entradas);
        json::object resultado;
        resultado["type"] = "array";
        resultado["prefixItems"] = std::move(saidas);
        json::object esquemaOk = json::parse(R"({"type":"object","required":["result"],"properties":{}})").as_object();
        esquemaOk["properties"].as_object()["result"] = std::move(resultado);
        json::object ok;
        ok["description"] = "done";
        // Indexing a missing key inserts null, and emplace_object turns that into an object and
        // returns it, so the chain builds content, media type and schema in one go.
        ok["content"].emplace_object()["application/json"].emplace_object()["schema"] = std::move(esquemaOk);
        json::object respostas;
        respostas["200"] = std::move(ok);
        const std::pair<const char*, const char*> falhas[] = {{"400", "malformed call"},
                                                              {"401", "missing or unknown key"},
                                                              {"403", "the key may not make this call"},
                                                              {"500", "error the method does not catch"}};
        for (const auto& [codigo, texto] : falhas) {
            json::object r;
            r["description"] = texto;
            // Copied, not moved, because the same error body serves the four failure codes of each
            // method.
            r["content"] = erro;
            respostas[codigo] = std::move(r);
        }
        json::object tipoJson;
        tipoJson["schema"] = std::move(corpo);
        // CorpoExemplo selects inputs by the same test as the loop above, so the example has as
        // many items as the schema requires.
        tipoJson["example"] = CorpoExemplo(m);
        json::object pedido;
        pedido["required"] = true;
        pedido["content"].emplace_object()["application/json"] = std::move(tipoJson);
        json::object op;
        op["operationId"] = m.nome;
        op["summary"] = m.nome;
        op["description"] = "Who may call it: " + QuemPode(m) + "." + (m.auditoria ? std::string(" ") + kAuditada : std::string());
        op["requestBody"] = std::move(pedido);
        op["responses"] = std::move(respostas);
        // An empty list overrides the document's general bearer requirement; an operation without
        // the entry inherits it.
        if (m.acesso.tipo == Acesso::Tipo::Livre || m.temKey) op["security"] = json::array();
        // The name is the path as well as the operation id, so it has to be unique: a second
        // method with the same name would replace the first one's path.
        paths[std::string(kPrefixo) + m.nome].emplace_object()["post"] = std::move(op);
    }
    // Parsed at run time, so a slip in this text raises an exception when the document is
    // requested, not when it is compiled. Version 3.1 matters: prefixItems, const and null as a
    // type, used above, come with its JSON Schema dialect. The names chave, Erro and
    // TFDJSONDataSets are referred to elsewhere and must stay in step.
    json::object doc = json::parse(R"({
        "openapi": "3.1.0",
        "info": {"title": "Orvalis", "version": "3.6.1",
                 "description": "Remote procedures of TMetodosFH. A method with a Key parameter takes the key there (its operation lists no security); the others take it as a bearer token.",
                 "license": {"name": "Proprietary", "identifier": "LicenseRef-Orvalis-Proprietary"}},
        "components": {
            "securitySchemes": {"chave": {"type": "http", "scheme": "bearer",
                                          "description": "session key from Login, or a grant's API key"}},
            "schemas": {
                "Erro": {"type": "object", "required": ["error"], "properties": {"error": {"type": "string"}}},
                "TFDJSONDataSets": {"type": "object", "required": ["datasets"], "properties": {"datasets": {
                    "type": "array", "items": {"type": "object", "required": ["name", "columns", "rows"], "properties": {
                        "name": {"type": "string"},
                        "columns": {"type": "array", "items": {"type": "object", "required": ["name", "type"], "properties": {
                            "name": {"type": "string"},
                            "type": {"enum": ["integer", "largeint", "float", "boolean", "string", "datetime"]},
                            "size": {"type": "integer"}}}},
                        "rows": {"type": "array", "items": {"type": "array"}}}}}}}
            }
        },
        "security": [{"chave": []}]
    })").as_object();
    // The one part that depends on the request: the same registry asked through another host gives
    // another server URL.
    doc["servers"] = json::array{json::object{{"url", Servidor(endereco)}}};
    doc["paths"] = std::move(paths);
    return json::serialize(doc);
}

}  // namespace orvalis
