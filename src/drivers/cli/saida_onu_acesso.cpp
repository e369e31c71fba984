/*
 * Reads an ONU's management switches by searching for whole phrases in a normalised copy of the
 * answer. ReescreverAcessoRemoto has to run first, because LerAcessoRemoto looks for lower-case
 * words joined by "_". The outcome is a single row, where a switch whose enabled phrase is not
 * found reads as false.
 */
#include "drivers/cli/saida_onu_acesso.hpp"

#include "common/texto.hpp"

namespace orvalis::cli {

const FormaTabela kFormaAcessoRemoto{{{"config_enable_switch", TipoCampo::Booleano},
                                      {"console_switch", TipoCampo::Booleano},
                                      {"telnet_switch", TipoCampo::Booleano},
                                      {"web_switch", TipoCampo::Booleano},
                                      {"web_service_port", TipoCampo::Inteiro},
                                      {"web_ani_switch", TipoCampo::Booleano},
                                      {"telnet_ani_switch", TipoCampo::Booleano}},
                                     {}};

LinhasSaida ReescreverAcessoRemoto(const LinhasSaida& linhas) {
    // The ":" goes before the "__" pass, since removing it can bring two "_" together: "Telnet
    // Switch : Enable" becomes "telnet_switch_:_enable", then "telnet_switch__enable", and finally
    // "telnet_switch_enable".
    std::string t = Substituir(Substituir(Minusculas(TextoSaida(linhas)), " ", "_"), ":", "");
    auto r = Linhas(Substituir(t, "__", "_"));
    if (!r.empty() && r.back().empty()) r.pop_back();
    return r;
}

bool LerAcessoRemoto(const LinhasSaida& reescritas, Tabela& tabela) {
    const std::string texto = TextoSaida(reescritas);
    if (!Contem(texto, "onu_local_manage_config")) return false;
    auto ligado = [&](const char* nome) { return Contem(texto, std::string(nome) + "_enable"); };
    int porta = 0;
    const std::string_view palavra = "web_service_port";
    for (const auto& l : reescritas) {
        // In "web_service_port_8080" the word takes 16 characters, so the copy starts at position
        // 18, counted from 1, and gives 8080. The first line with the word decides; without one
        // the port is 0.
        size_t p = l.find(palavra);
        if (p == std::string::npos) continue;
        // the number follows the word and one separator
        porta = InteiroOLT(Substituir(std::string(Aparar(CopiarCaracteres(std::string_view(l).substr(p), int(palavra.size()) + 2, 10))), "_", ""));
        break;
    }
    tabela.Adicionar({ligado("config_enable_switch"), ligado("console_switch"), ligado("telnet_switch"), ligado("web_switch"), porta,
                      ligado("web_ani_switch"), ligado("telnet_ani_switch")});
    return true;
}

}  // namespace orvalis::cli
