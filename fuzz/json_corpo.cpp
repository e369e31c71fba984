// JSON read as tables, containers and cells (a DataSets input of a call, a container from a
// client). A JSON that is not one must be refused with std::invalid_argument, nothing else; what
// is read and written again must read back to the same JSON (the wire form is stable).
#include "apoio.hpp"
#include "common/datasets.hpp"
#include "common/json.hpp"

#include <boost/json.hpp>

using namespace orvalis;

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
    try {
        const boost::json::value escrito = DataSetsParaJson(DataSetsDeJson(v));
        const boost::json::value relido = DataSetsParaJson(DataSetsDeJson(escrito));
        ORVALIS_EXIGIR(relido == escrito, "a container written and read again changed:\n%s\n%s",
                       boost::json::serialize(escrito).c_str(), boost::json::serialize(relido).c_str());
    } catch (const std::invalid_argument&) {
    }
    try {
        const boost::json::value escrito = TabelaParaJson(TabelaDeJson(v));
        const boost::json::value relido = TabelaParaJson(TabelaDeJson(escrito));
        ORVALIS_EXIGIR(relido == escrito, "a table written and read again changed:\n%s\n%s",
                       boost::json::serialize(escrito).c_str(), boost::json::serialize(relido).c_str());
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
