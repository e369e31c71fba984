/*
 * Looks for known phrases in the answers about a single ONU and converts what stands beside them.
 * Each reader has its own way of saying that nothing was found: 0 for the round trip, no value for
 * the on and off times, false for the active state and the levels, and reconhecida left false for
 * the registration. The readers keep no state between calls, so they can run in any order.
 */
#include "drivers/cli/saida_onu.hpp"

#include "common/texto.hpp"
#include "drivers/cli/funcoes.hpp"

namespace orvalis::cli {

int LerDistancia(const LinhasSaida& linhas) {
    int valor = 0;
    for (const auto& l : linhas) {
        if (!Contem(Maiusculas(l), "ONU RTT VALUE")) continue;
        auto partes = Dividir(l, '=');
        // The digit filter drops blanks and units: "ONU RTT VALUE = 1234 m" gives 1234. The loop
        // goes on afterwards, so a later matching line replaces the value, with 0 if it has no
        // "=".
        valor = partes.size() < 2 ? 0 : InteiroOLT(FiltrarCaracteres(partes[1], kDigitos));
    }
    return valor;
}

std::optional<UltimoOnOff> LerLastOnOff(const LinhasSaida& linhas) {
    const std::string texto = TextoSaida(linhas);
    if (!Contem(texto, "LAST_OFF_TIME")) return std::nullopt;
    // the date follows the marker and one blank
    auto depois = [&](std::string_view marcador) {
        size_t p = texto.find(marcador);
        // Positions count from 1, so starting at 2 skips the blank, and the next 19 characters are
        // converted. A marker that is not found gives the conversion of an empty argument.
        return p == std::string::npos ? DataHoraOLT({}) : DataHoraOLT(CopiarCaracteres(std::string_view(texto).substr(p + marcador.size()), 2, 19));
    };
    return UltimoOnOff{depois("Last On Time ="), depois("Last Off Time =")};
}

bool LerLigada(const LinhasSaida& linhas) { return Contem(Minusculas(TextoSaida(linhas)), "is active"); }

const FormaTabela kFormaNivelSinal{{{"type", TipoCampo::Inteiro},
                                    {"temperature", TipoCampo::Real},
                                    {"voltage", TipoCampo::Real},
                                    {"bias_current", TipoCampo::Real},
                                    {"send_power", TipoCampo::Real},
                                    {"recv_power", TipoCampo::Real},
                                    {"olt_recv_power", TipoCampo::Real}},
                                   {}};

namespace {
// The piece after the first ":" (up to the next one); a line without ":" is not a value line.
std::string DepoisDoisPontos(const std::string& linha) {
    auto partes = Dividir(linha, ':');
    // Abandons the block being read; LerNivelSinal catches this and answers false.
    if (partes.size() < 2) throw SaidaIncompleta("linha sem valor: " + linha);
    return partes[1];
}
}  // namespace

bool LerNivelSinal(const LinhasSaida& linhas, Tabela& tabela) {
    const std::string texto = TextoSaida(linhas);
    if (!Contem(texto, "NAME") || !Contem(texto, "UNIT")) return false;
    const LinhasSaida l = SemLinhasVazias(linhas);
    try {
        for (size_t i = 0; i < l.size(); ++i) {
            if (!Contem(l[i], "TYPE")) continue;
            // Reads the line n places below the "TYPE" line. All seven values are worked out
            // before Adicionar runs, so an exception on any of them leaves no partial row behind.
            auto valor = [&](size_t n, const std::string& conjunto) {
                return RealOLT(FiltrarCaracteres(DepoisDoisPontos(LinhaEm(l, i + n)), conjunto));
            };
            // the temperature, voltage and current lose any sign; the three powers keep theirs
            tabela.Adicionar({InteiroOLT(FiltrarCaracteres(DepoisDoisPontos(l[i]), kDigitos)), valor(1, kDigitosPonto),
                              valor(2, kDigitosPonto), valor(3, kDigitosPonto), valor(4, kDigitosPontoMenos),
                              valor(5, kDigitosPontoMenos), valor(6, kDigitosPontoMenos)});
        }
    } catch (const SaidaIncompleta&) {
        return false;
    }
    return !tabela.Vazia();
}

OnuRegistrada LerOnuCadastrada(const LinhasSaida& linhas) {
    OnuRegistrada r;
    const std::string texto = Minusculas(TextoSaida(linhas));
    if (Contem(texto, "onu is not auth")) {
        // A refusal is still a known answer: reconhecida becomes true while cadastrada stays
        // false, which lets the caller tell it from an unexpected text.
        r.reconhecida = true;
        return r;
    }
    // This phrase alone proves the registration but not the place, so without "onutype" the slot,
    // PON, number and model stay unset.
    if (Contem(texto, "the sn is used")) r.reconhecida = r.cadastrada = true;
    if (!Contem(texto, "onutype")) return r;
    r.reconhecida = r.cadastrada = true;
    for (const auto& l : linhas) {
        if (Contem(Minusculas(l), "onutype")) r.modelo = ValorDepoisDoisPontos(l);
        if (!Contem(l, "ONU:")) continue;
        // "ONU: 1-3-12" loses its label and splits into slot 1, PON 3 and number 12. With any
        // other count of pieces the line sets none of them.
        auto partes = Dividir(Aparar(Substituir(l, "ONU:", "")), '-');
        if (partes.size() != 3) continue;
        r.slot = InteiroOLT(partes[0]);
        r.pon = InteiroOLT(partes[1]);
        r.numero = InteiroOLT(partes[2]);
    }
    return r;
}

}  // namespace orvalis::cli
