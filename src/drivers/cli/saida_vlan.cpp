#include "drivers/cli/saida_vlan.hpp"

#include "common/texto.hpp"
#include "drivers/cli/funcoes.hpp"

namespace orvalis::cli {

const FormaTabela kFormaServiceVlan{{{"ServiceVlan", TipoCampo::Inteiro},
                                     {"name", TipoCampo::Texto, 23},
                                     {"type", TipoCampo::Texto, 10},
                                     {"VlanBegin", TipoCampo::Inteiro},
                                     {"VlanEnd", TipoCampo::Inteiro},
                                     {"UplinkPort", TipoCampo::Texto, 30},
                                     {"UntagTag", TipoCampo::Texto, 10}},
                                    "name"};

namespace {

// RP1000 prints one VLAN a line in fixed columns, after the echo and a header line.
void LerColunas(const LinhasSaida& linhas, Tabela& tabela) {
    for (size_t i = 2; i < linhas.size(); ++i) {
        const std::string& l = linhas[i];
        if (Aparar(l).empty()) continue;
        // a line that does not start with a VLAN number (a rule, a blank line before the
        // header) is not a VLAN
        const std::string numero = Campo(l, 1, 4);
        if (numero.empty() || FiltrarCaracteres(numero, kDigitos) != numero) continue;
        tabela.Adicionar({InteiroOLT(numero), Campo(l, 17, 43), Campo(l, 45, 55), InteiroOLT(Campo(l, 55, 60)),
                          InteiroOLT(Campo(l, 69, 74)), std::string(), std::string()});
    }
}

// The other families print a block a VLAN: name, begin, end, uplink port, type.
void LerBlocos(const LinhasSaida& linhas, Tabela& tabela) {
    for (size_t k = 0; k < linhas.size(); ++k) {
        if (!Contem(linhas[k], "service name")) continue;
        const std::string& uplink = LinhaEm(linhas, k + 3);
        std::string porta = uplink;
        for (const char* retirar : {"uplink port    : ", "(", ")", "untagged", "tagged"}) porta = Substituir(porta, retirar, "");
        tabela.Adicionar({std::monostate{}, ValorDepoisDoisPontos(linhas[k]), ValorDepoisDoisPontos(LinhaEm(linhas, k + 4)),
                          InteiroOLT(ValorDepoisDoisPontos(LinhaEm(linhas, k + 1))),
                          InteiroOLT(ValorDepoisDoisPontos(LinhaEm(linhas, k + 2))), porta, TextoEntre(uplink, "(", ")")});
    }
}

}  // namespace

LeituraVlans LerServiceVlans(const LinhasSaida& linhas, TVersao versao, Tabela& tabela) {
    const std::string texto = TextoSaida(linhas);
    if (!Contem(texto, "ServiceVlan") && !Contem(texto, "service name")) return {};
    const LinhasSaida corpo = linhas.empty() ? linhas : LinhasSaida(linhas.begin(), linhas.end() - 1);  // without the prompt
    try {
        if (versao == TVersao::RP1000)
            LerColunas(corpo, tabela);
        else
            LerBlocos(corpo, tabela);
    } catch (const SaidaIncompleta& e) {
        return {false, std::string("VLAN de serviço incompleta na resposta da OLT: ") + e.what()};
    }
    return {true, {}};
}

}  // namespace orvalis::cli
