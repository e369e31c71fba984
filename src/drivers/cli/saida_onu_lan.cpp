/*
 * Reads blocks of lines by their distance from a heading line, "PORT ID" for the Ethernet ports
 * and "lan ip" for the address and DHCP data. Blank lines are removed first, because one inside a
 * block would shift the lines after it. A block that ends too early raises SaidaIncompleta before
 * its row is added; the port reader then answers false, while the LAN reader judges by the rows it
 * has.
 */
#include "drivers/cli/saida_onu_lan.hpp"

#include "common/texto.hpp"
#include "drivers/cli/funcoes.hpp"

namespace orvalis::cli {

namespace {
constexpr TipoCampo I = TipoCampo::Inteiro, B = TipoCampo::Booleano, T = TipoCampo::Texto;
}

const FormaTabela kFormaPortas{{{"port", I},
                                {"port_connect", T, 30},
                                {"flow_control", B},
                                {"port_phy_state", B},
                                {"auto_negotiate", B},
                                {"port_rate", T, 30},
                                {"port_mode", T, 30},
                                {"loopback_status", T, 30}},
                               "port"};
const FormaTabela kFormaLanIP{{{"ativado", B},
                               {"lease", I},
                               {"ip", T, 30},
                               {"gw", T, 30},
                               {"inicial", T, 30},
                               {"final", T, 30},
                               {"tipo", T, 30},
                               {"dns1", T, 30},
                               {"dns2", T, 30}},
                              {}};

bool LerPortas(const LinhasSaida& linhas, Tabela& tabela) {
    const std::string texto = TextoSaida(linhas);
    if (!Contem(texto, "PORT ID") || !Contem(texto, "PORT CONNECT")) return false;
    const LinhasSaida l = SemLinhasVazias(linhas);
    try {
        for (size_t k = 0; k < l.size(); ++k) {
            if (!Contem(l[k], "PORT ID")) continue;
            auto linha = [&](size_t n) -> const std::string& { return LinhaEm(l, k + n); };
            // "PORT ID = 3" gives port 3; a heading without "=" gives port 0.
            size_t igual = l[k].find('=');
            int porta = igual == std::string::npos ? 0 : InteiroOLT(Aparar(std::string_view(l[k]).substr(igual + 1)));
            // The link state rests on one phrase: a line without "Not Linked" counts as linked.
            // The three switches are true when their line contains "enable" in lower case.
            tabela.Adicionar({porta, Contem(linha(1), "Not Linked") ? "Not Linked" : "Linked", Contem(linha(2), "enable"),
                              Contem(linha(3), "enable"), Contem(linha(4), "enable"), ValorDepoisDoisPontos(linha(5)),
                              ValorDepoisDoisPontos(linha(6)), ValorDepoisDoisPontos(linha(7))});
        }
    } catch (const SaidaIncompleta&) {
        return false;
    }
    // This looks at the table and not at what the call added, so the answer means what it says
    // when the caller passes a table without rows.
    return !tabela.Vazia();
}

bool LerLanIP(const LinhasSaida& linhas, TVersao versao, Tabela& tabela) {
    if (!Contem(Minusculas(TextoSaida(linhas)), "lan ip")) return false;
    const LinhasSaida l = SemLinhasVazias(linhas);
    const bool rp1000 = versao == TVersao::RP1000;
    try {
        for (size_t k = 0; k < l.size(); ++k) {
            if (!Contem(Minusculas(l[k]), "lan ip")) continue;
            // Offset 0 is the "lan ip" line itself, whose value is the address; lease, switch,
            // first and last address follow at 1 to 4.
            auto valor = [&](size_t n) { return ValorDepoisDoisPontos(LinhaEm(l, k + n)); };
            // The gateway, at offset 8, is the block's last line. With rp1000 dns1 comes from
            // offset 5 and tipo from 6; otherwise the two change places.
            std::string gw = valor(8), tipo = valor(rp1000 ? 6 : 5), dns1 = valor(rp1000 ? 5 : 6);
            tabela.Adicionar({valor(2) == "enable", InteiroOLT(valor(1)), valor(0), gw, valor(3), valor(4), tipo, dns1, valor(7)});
        }
    } catch (const SaidaIncompleta&) {
        // the complete rows stand
    }
    return !tabela.Vazia();
}

}  // namespace orvalis::cli
