#pragma once
// The API reference, generated from the method registry: an HTML page for people and an
// OpenAPI 3.1 document for tools. Nothing here is written by hand per method.
#include "servidor/rpc/registro.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

std::string ReferenciaHtml(const Registro& registro);
// `endereco`: where the document was asked for (the request's Host), which becomes its server;
// empty or not a host name: the document's own origin.
std::string ReferenciaOpenApi(const Registro& registro, std::string_view endereco = {});

// The table a method answers, as its container carries it: name and columns in order (type as
// on the wire; size for text columns, 0 when the answer gives none). Declared by hand next to
// the reference (the contract test checks every answer against it); a method without a
// declaration is published with the generic container.
struct ColunaDeclarada {
    const char* nome;
    const char* tipo;
    int tamanho = 0;
};
struct TabelaDeclarada {
    const char* nome;
    std::vector<ColunaDeclarada> colunas;
};
const TabelaDeclarada* TabelaDoMetodo(std::string_view metodo);

}  // namespace orvalis
