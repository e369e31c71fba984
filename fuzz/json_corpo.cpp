// JSON read as tables, containers and cells (a DataSets input of a call, a container from a
// client). A JSON that is not one must be refused with std::invalid_argument, nothing else; what
// is read and written again must read back to the same JSON (the wire form is stable).
#include "apoio.hpp"
#include "common/datasets.hpp"
#include "common/json.hpp"

#include <boost/json.hpp>

using namespace orvalis;

namespace {
// What is read from the body and written again reads back as the same JSON.
template <class Ler, class Escrever>
void IdaEVolta(const boost::json::value& v, Ler ler, Escrever escrever, const char* oQue) {
    try {
        const boost::json::value escrito = escrever(ler(v));
        const boost::json::value relido = escrever(ler(escrito));
        ORVALIS_EXIGIR(relido == escrito, "%s written and read again changed:\n%s\n%s", oQue, boost::json::serialize(escrito).c_str(),
                       boost::json::serialize(relido).c_str());
    } catch (const std::invalid_argument&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    boost::json::error_code erro;
    const boost::json::value v = boost::json::parse(fuzz::Texto(dados, tamanho), erro);
    if (erro) return 0;
    for (TipoCampo tipo : {TipoCampo::Inteiro, TipoCampo::Inteiro64, TipoCampo::Real, TipoCampo::Booleano, TipoCampo::Texto,
                           TipoCampo::DataHora}) {
        try {
            (void)ValorParaJson(ValorDeJson(v, tipo));
        } catch (const std::invalid_argument&) {
        }
    }
    IdaEVolta(v, DataSetsDeJson, [](const TFDJSONDataSets& ds) { return DataSetsParaJson(ds); }, "a container");
    IdaEVolta(v, TabelaDeJson, TabelaParaJson, "a table");
    return 0;
}
