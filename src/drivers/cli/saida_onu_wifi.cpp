/*
 * Walks the answer once, carrying the radio settings forward: a radio heading refills one Radio,
 * and an "SSID Index:" line adds a row that joins those settings with its own block. Most fields
 * are found by their distance from the heading, so blank lines are removed first and the line
 * order matters; the key is searched for by its label. A block cut short raises SaidaIncompleta,
 * which ends the reading with false.
 */
#include "drivers/cli/saida_onu_wifi.hpp"

#include "common/texto.hpp"
#include "drivers/cli/funcoes.hpp"

#include <map>

namespace orvalis::cli {

namespace {
constexpr TipoCampo I = TipoCampo::Inteiro, B = TipoCampo::Booleano, T = TipoCampo::Texto;

// LerWifi keeps one of these outside its loop so that the values last across SSID blocks. An SSID
// that comes before any radio section gets the defaults.
struct Radio {
    bool ativo = false;
    std::string pais, canal2, padrao, potencia2, largura, largura2, frequencia;
    int canal = 0, potencia = 0;
};

// The power steps the OLT knows, as a share of the nominal power.
std::string PotenciaPercentual(int potencia, const std::string& anterior) {
    // Multiples of 4 from 4 to 40 are accepted: 4 gives "20%", 20 gives 20 / 4 * 20 = "100%", and
    // 40 gives "200%". For other values the text already held stays, which is empty for the first
    // radio section.
    if (potencia % 4 != 0 || potencia < 4 || potencia > 40) return anterior;
    return std::to_string(potencia / 4 * 20) + "%";
}

std::string Largura(const std::string& valor) {
    static const std::map<std::string, std::string> nomes{{"20mhz", "20Mhz"}, {"40mhz", "40Mhz"}, {"20mhz/40mhz", "20/40Mhz"}};
    auto n = nomes.find(Minusculas(valor));
    // A width outside the map is still shown, in upper case.
    return n != nomes.end() ? n->second : Maiusculas(valor);
}

std::string Seguranca(const std::string& valor) {
    // Compared in lower case, so "WPA2PSK" and "wpa2psk" both give "WPA2 PSK"; other modes are
    // shown in upper case.
    const std::string v = Minusculas(valor);
    if (v == "wpa2psk") return "WPA2 PSK";
    if (v == "wpa_psk/wpa2psk") return "WPA/WPA2 PSK";
    return Maiusculas(valor);
}

void LerRadio(const LinhasSaida& l, size_t k, Radio& r) {
    auto valor = [&](size_t n) { return ValorDepoisDoisPontos(LinhaEm(l, k + n)); };
    r.ativo = valor(1) == "enable";
    r.pais = Maiusculas(valor(2));
    const std::string canal = valor(3);
    r.canal = InteiroOLT(canal);
    // The text is compared, not the number: "0" shows as "Auto" while canal keeps 0, and an
    // unreadable channel is shown as it came.
    r.canal2 = canal == "0" ? "Auto" : canal;
    r.padrao = valor(4);
    r.potencia = InteiroOLT(valor(5));
    r.potencia2 = PotenciaPercentual(r.potencia, r.potencia2);
    r.frequencia = valor(6);
    r.largura = valor(7);
    r.largura2 = Largura(r.largura);
}
}  // namespace

const FormaTabela kFormaWifi{{{"ativo", B},
                              {"pais", T, 45},
                              {"canal", I},
                              {"canal2", T, 4},
                              {"padrao", T, 20},
                              {"potencia", I},
                              {"potencia2", T, 10},
                              {"largura", T, 20},
                              {"largura2", T, 20},
                              {"ssid_index", I},
                              {"ssid", T, 60},
                              {"senha", T, 60},
                              {"ssid_ativo", B},
                              {"ssid_visivel", B},
                              {"seguranca", T, 20},
                              {"seguranca2", T, 20},
                              {"encrypt", T, 20},
                              {"frequencia", T, 10}},
                             "ssid_index"};

bool LerWifi(const LinhasSaida& linhas, Tabela& tabela) {
    if (!Contem(TextoSaida(linhas), "WIFI SERVICE CONFIG INFO")) return false;
    const LinhasSaida l = SemLinhasVazias(linhas);
    Radio radio;
    try {
        for (size_t k = 0; k < l.size(); ++k) {
            if (Contem(l[k], "WIFI SERVICE CONFIG INFO")) {
                LerRadio(l, k, radio);
                // k is not moved past the section; its remaining lines are passed over one by one
                // because they hold neither heading.
                continue;
            }
            if (!Contem(l[k], "SSID Index:")) continue;
            auto valor = [&](size_t n) { return ValorDepoisDoisPontos(LinhaEm(l, k + n)); };
            // Offset 5 is the furthest line read by position, so a block that is too short throws
            // here, before the key search and before a row is added.
            const std::string seguranca = valor(4), encrypt = Maiusculas(valor(5));
            // the key of this SSID is in its own block, up to the next SSID; the security
            // name is compared without regard to case ("WPA2PSK" is a WPA mode too)
            const std::string modo = Minusculas(seguranca);
            std::string senha;
            // The j == k test keeps the loop from stopping at the block's own heading. If a label
            // appears twice in the block the later line wins, and a mode with neither "wpa" nor
            // "wep" leaves the key empty.
            for (size_t j = k; j < l.size() && (j == k || !Contem(l[j], "SSID Index:")); ++j) {
                if (Contem(modo, "wpa") && Contem(l[j], "WPA Share Key")) senha = ValorDepoisDoisPontos(l[j]);
                if (Contem(modo, "wep") && Contem(l[j], "WEK Key 1")) senha = ValorDepoisDoisPontos(l[j]);
            }
            // The line at offset 3 is read in reverse: "disable" makes ssid_visivel true. The
            // security mode is stored twice, as sent and in its display form.
            tabela.Adicionar({radio.ativo, radio.pais, radio.canal, radio.canal2, radio.padrao, radio.potencia, radio.potencia2,
                              radio.largura, radio.largura2, InteiroOLT(valor(0)), valor(1), senha, valor(2) == "enable",
                              valor(3) == "disable", seguranca, Seguranca(seguranca), encrypt, radio.frequencia});
        }
    } catch (const SaidaIncompleta&) {
        return false;
    }
    return !tabela.Vazia();
}

}  // namespace orvalis::cli
