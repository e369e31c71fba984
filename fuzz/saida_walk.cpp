// The collector's reading of the walk tool's output (five columns of an OLT, read as they arrive).
// Besides not crashing: every index the serial column showed becomes exactly one row, text
// fields keep to their columns' size, and the rows do not depend on how the outputs were cut
// into reads.
#include "apoio.hpp"
#include "coletor/saida_walk.hpp"
#include "common/texto.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

using namespace orvalis;

namespace {

using Linha = std::tuple<std::string, std::string, std::string, std::string, std::string, int, double>;

std::vector<Linha> Montar(const CodePage& cp, const std::array<std::string, kColunas>& saidas, size_t pedaco, std::string& erro) {
    MontagemOnus m(cp);
    // the columns' reads interleaved, as five threads would deliver them
    for (size_t pos = 0;; pos += pedaco) {
        bool resta = false;
        for (size_t c = 0; c < kColunas; ++c)
            if (pos < saidas[c].size()) m.Receber(c, std::string_view(saidas[c]).substr(pos, pedaco)), resta = true;
        if (!resta) break;
    }
    for (size_t c = 0; c < kColunas; ++c) m.Terminar(c);
    std::vector<OnuColetada> onus;
    for (std::vector<OnuColetada> lote; !(lote = m.Aguardar(3)).empty();) onus.insert(onus.end(), lote.begin(), lote.end());
    for (const auto& o : m.Restantes()) onus.push_back(o);
    erro = m.Erro();
    if (!erro.empty()) return {};
    ORVALIS_EXIGIR(onus.size() == m.IndicesSerial(), "%zu rows for %zu indexes", onus.size(), m.IndicesSerial());
    std::vector<Linha> r;
    for (const auto& o : onus) {
        for (const std::string* s : {&o.oid, &o.serial, &o.sv, &o.hvFull})
            ORVALIS_EXIGIR(ContarCaracteres(*s) <= 60, "a text of %zu characters", ContarCaracteres(*s));
        ORVALIS_EXIGIR(ContarCaracteres(o.hv) <= 3, "HV of %zu characters", ContarCaracteres(o.hv));
        r.emplace_back(o.oid, o.serial, o.sv, o.hvFull, o.hv, o.online, o.sinal);
    }
    std::sort(r.begin(), r.end());
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider fdp(dados, tamanho);
    static const CodePage kPaginas[] = {CodePage("WINDOWS-1252"), CodePage("UTF-8"), CodePage("GBK")};
    const CodePage& cp = kPaginas[fdp.ConsumeIntegralInRange<int>(0, 2)];
    const size_t pedaco = fdp.ConsumeIntegralInRange<size_t>(1, 40);
    // the five outputs, separated by a NUL byte in the input
    std::array<std::string, kColunas> saidas;
    const std::string resto = fdp.ConsumeRemainingBytesAsString();
    size_t c = 0;
    for (char ch : resto) {
        if (ch == '\0' && c + 1 < kColunas) ++c;
        else saidas[c] += ch;
    }
    std::string erroInteiro, erroPedacos;
    const std::vector<Linha> inteiro = Montar(cp, saidas, std::string::npos, erroInteiro);
    const std::vector<Linha> pedacos = Montar(cp, saidas, pedaco, erroPedacos);
    if (erroInteiro.empty() && erroPedacos.empty())
        ORVALIS_EXIGIR(inteiro == pedacos, "rows read in pieces of %zu differ from rows read at once", pedaco);
    (void)SinalDbm(saidas[kSinal]);
    return 0;
}
