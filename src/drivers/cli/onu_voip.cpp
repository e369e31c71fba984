/*
 * Lists an ONU's voice ports, removes the voice service of one port and runs the OLT's call tests.
 * Removal starts from the port listing, which supplies the telephone number that leads to the NGN
 * user to delete. The switching and deleting go through the session's `VoIP` object, and failures
 * leave their reason in the session's `LastError`. The call tests send a start or stop command and
 * then read the report from the session's last answer.
 */
#include "drivers/cli/onu_voip.hpp"

#include "common/texto.hpp"
#include "drivers/cli/cli.hpp"
#include "drivers/cli/comandos_voz.hpp"
#include "drivers/cli/operacao.hpp"
#include "drivers/cli/voip_parsers.hpp"

namespace orvalis::cli {

bool TOnuVoIP::ListarPortas(int Slot, int Pon, int Numero, Tabela& tabela) {
    return Listar(FCLI, comandos::PortasVoz, {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)},
                  kFormaPortasVoz, tabela, LerPortasVoz);
}

// Runs in a fixed order: find the port, switch it off, find its user, then delete the port's
// service and finally the user. Both lookups needed for the deletion come before it, so a missing
// user leaves service and user in place, although the port is already off.
bool TOnuVoIP::DeletaVoIP(int Slot, int Pon, int Numero, int Porta) {
    Tabela portas("portas"), usuarios("usuarios");
    if (!ListarPortas(Slot, Pon, Numero, portas)) {
        FCLI.LastError = "Erro ao listar portas VoIP da ONU";
        return false;
    }
    std::optional<size_t> linha;
    for (size_t i = 0; i < portas.Linhas() && !linha; ++i) {
        long long p;
        // A row whose port text is not a number is passed over; the loop ends at the first match.
        if (ParaInteiro(portas.Texto(i, "port"), p) && p == Porta) linha = i;
    }
    if (!linha) {
        FCLI.LastError = "Erro ao verificar configurações da porta " + std::to_string(Porta) + " da ONU";
        return false;
    }
    TVoip& voip = FCLI.VoIP;
    // On RP1000 the uplink is left alone and only the port is switched off. Elsewhere PPPoE and
    // DHCP are checked separately, and only one reported as active is disabled.
    if (FCLI.VersaoFirmware != TVersao::RP1000) {
        // the voice uplink of the ONU goes down with its port; these results do not stop the removal
        if (voip.CheckPPPoeStatus(Slot, Pon, Numero) == TConexaoStatus::csAtivado) voip.HabilitaPPPoE(Slot, Pon, Numero, false, "", "");
        if (voip.CheckDHCPStatus(Slot, Pon, Numero) == TConexaoStatus::csAtivado) voip.HabilitaDHCP(Slot, Pon, Numero, false);
    }
    voip.AtivaPortaVoip(Slot, Pon, Numero, Porta, false);

    long long telefone;
    // An empty, unreadable or non-positive number means no user can be looked up, so the work ends
    // here as a success with the port switched off.
    if (!ParaInteiro(portas.Texto(*linha, "phonenum"), telefone) || telefone <= 0) return true;
    if (!voip.ListarUsuariosCadastrados(usuarios)) {
        FCLI.LastError = "Erro ao pegar dados do usuário cadastrado";
        return false;
    }
    // the user bound to this port, never whichever row the listing ended on
    auto usuario = UsuarioDoTelefone(usuarios, telefone);
    // The number came from the port listing read at the start, before anything was changed.
    if (!usuario) {
        FCLI.LastError = "Nenhum usuário NGN com o número " + std::to_string(telefone) + " da porta " + std::to_string(Porta) +
                         "; nada foi excluído";
        return false;
    }
    if (!voip.DeletaPorta(Slot, Pon, Numero, Porta)) {
        FCLI.LastError = "Erro ao desconfigurar a porta: " + std::to_string(Porta);
        return false;
    }
    // The user goes last: if this fails, the port's service has already been removed and only the
    // user remains.
    if (!voip.DeletaUsuario(*usuario)) {
        FCLI.LastError = "Erro ao excluir o usuário vinculado a porta";
        return false;
    }
    return true;
}

bool TOnuVoIP::LerResultadoChamada(bool ok, std::string& Resultado) const {
    if (!ok) return false;
    // `FRetorno` belongs to the session, so this must follow the call command directly, before
    // another command is run on it. On failure `Resultado` is left as it was, which is empty
    // because both callers clear it first.
    auto relatorio = RelatorioChamada(FCLI.FRetorno);
    if (!relatorio) return false;
    Resultado = *relatorio;
    return true;
}

bool TOnuVoIP::SimularChamadaEntrada(bool StartStop, int Slot, int Pon, int Numero, int Porta, int Timeout, std::string& Resultado) {
    Resultado.clear();
    // `Timeout` is sent only when starting; the stop command needs just the port's address.
    bool ok = StartStop ? Executar(FCLI, comandos::ChamadaEntradaInicio,
                                   {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero),
                                    cli::Numero("Porta", Porta), cli::Numero("Timeout", Timeout)})
                        : Executar(FCLI, comandos::ChamadaEntradaFim,
                                   {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero),
                                    cli::Numero("Porta", Porta)});
    return LerResultadoChamada(ok, Resultado);
}

bool TOnuVoIP::SimularChamadaSaida(bool StartStop, int Slot, int Pon, int Numero, int Porta, int Timeout,
                                   const std::string& Telefone, std::string& Resultado) {
    Resultado.clear();
    // Here the number precedes the timeout, as the start command expects. Stopping uses neither
    // `Telefone` nor `Timeout`.
    bool ok = StartStop ? Executar(FCLI, comandos::ChamadaSaidaInicio,
                                   {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero),
                                    cli::Numero("Porta", Porta), Palavra("Telefone", Telefone), cli::Numero("Timeout", Timeout)})
                        : Executar(FCLI, comandos::ChamadaSaidaFim,
                                   {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero),
                                    cli::Numero("Porta", Porta)});
    return LerResultadoChamada(ok, Resultado);
}

}  // namespace orvalis::cli
