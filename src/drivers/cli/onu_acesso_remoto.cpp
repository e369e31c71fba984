/*
 * Lists and switches an ONU's management accesses over the session in FCLI. Listing rewrites the
 * answer before parsing it, so afterwards FCLI.FRetorno holds the rewritten lines.
 */
#include "drivers/cli/onu_acesso_remoto.hpp"

#include "drivers/cli/cli.hpp"
#include "drivers/cli/operacao.hpp"
#include "drivers/cli/saida_onu_acesso.hpp"

namespace orvalis::cli {

bool TOnuAcessoRemoto::Listar(int Slot, int Pon, int Numero, Tabela& Tabela) {
    // A named reference lets the lambda store into the session without capturing this.
    TCLI& sessao = FCLI;
    return cli::Listar(FCLI, comandos::AcessoRemoto, {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)},
                       kFormaAcessoRemoto, Tabela, [&sessao](const LinhasSaida& l, orvalis::Tabela& t) {
                           // the rewritten answer is what the session keeps
                           sessao.FRetorno = ReescreverAcessoRemoto(l);
                           // Parses the stored copy, so the table and the text kept in the session
                           // agree.
                           return LerAcessoRemoto(sessao.FRetorno, t);
                       });
}

bool TOnuAcessoRemoto::AtivaAcessoRemoto(int Slot, int Pon, int Numero, bool Config, bool TelnetLocal, bool TelnetRemoto, bool WebLocal,
                                         bool WebRemoto, int PortaWeb) {
    auto chave = [](const char* campo, bool ligado) { return Palavra(campo, ligado ? "enable" : "disable"); };
    // The values fill the command template by position. Their order differs from the parameters:
    // the web port follows WebLocal, and TelnetRemoto comes last. Swapping two switches would
    // still build a command, but for the wrong access.
    return Executar(FCLI, comandos::AtivaAcessoRemoto,
                    {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero), chave("Config", Config),
                     chave("TelnetLocal", TelnetLocal), chave("WebLocal", WebLocal), cli::Numero("PortaWeb", PortaWeb),
                     chave("WebRemoto", WebRemoto), chave("TelnetRemoto", TelnetRemoto)});
}

}  // namespace orvalis::cli
