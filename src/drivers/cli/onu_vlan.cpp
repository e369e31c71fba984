/*
 * Reads, sets and removes the VLAN service of an ONU port by turning addresses and values into OLT
 * commands. Listing hands the raw answer to the fixed-width parser, after checking that the table
 * header is there. Configuration builds its whole command sequence first and sends it afterwards,
 * ending with the apply step. The firmware decides the wording of the listing and removal
 * commands, while their values keep the same order.
 */
#include "drivers/cli/onu_vlan.hpp"

#include "common/texto.hpp"
#include "drivers/cli/cli.hpp"
#include "drivers/cli/comandos.hpp"
#include "drivers/cli/onu_vlan_lista.hpp"
#include "drivers/cli/operacao.hpp"

namespace orvalis::cli {

namespace {
constexpr int kTimeout = 3000;
// Both forms take slot, PON and ONU in that order; they differ in the directory and in the keyword
// before the PON number, "link" or "pon".
constexpr auto kListaVlan = RP1000AParte({kDiretorioServicos, "show onufe_service slot %d link %d onu %d"},
                                         {kDiretorioServicosRP1000, "show onufe_service slot %d pon %d onu %d"}, kTimeout);
}

bool TOnuVLAN::Listar(int slot, int pon, int onu, Tabela& tabela) {
    return cli::Listar(FCLI, kListaVlan, {Numero("Slot", slot), Numero("Pon", pon), Numero("Onu", onu)}, kFormaVlanPorta, tabela,
                       [](const LinhasSaida& linhas, Tabela& t) {
                           // Without the header the parser would add no rows and the answer would
                           // pass for an ONU without services, so it is refused here. A header
                           // with no rows below it still succeeds.
                           if (!Contem(TextoSaida(linhas), "SL/LI/ONU")) return false;
                           LerListaVlan(linhas, t);
                           return true;
                       });
}

bool TOnuVLAN::Configurar(int slot, int pon, int onu, int porta, int vlan, int cos, const std::string& tag, bool qinq, int svlan,
                          const std::string& profile) {
    // Each call starts from a fresh slot, PON, ONU and port, then appends the values of one
    // command, so `resto` must follow the order of the placeholders after the port.
    auto porPorta = [&](std::initializer_list<Valor> resto) {
        auto v = Endereco(slot, pon, onu);
        v.push_back(Numero("Porta", porta));
        v.insert(v.end(), resto);
        return v;
    };
    std::vector<Comando> passos;
    try {
        passos.push_back(Montar("set epon slot %d pon %d onu %d port %d service number 1", porPorta({})));
        // With slot 1, PON 2, ONU 3, port 1, tag "tag", VLAN 100 and `cos` -1 this reads "...
        // service 1 vlan_mode tag NULL 33024 100".
        passos.push_back(Montar("set epon slot %d pon %d onu %d port %d service 1 vlan_mode %s %s 33024 %d",
                                porPorta({Palavra("Tag", tag), Palavra("Cos", cos == -1 ? "NULL" : std::to_string(cos)),
                                          Numero("Vlan", vlan)})));
        if (qinq)
            passos.push_back(Montar("set epon slot %d pon %d onu %d port %d service 1 qinq en %d 33024 null %s %d",
                                    porPorta({Numero("Cos", cos), Palavra("Profile", profile), Numero("SVlan", svlan)})));
        passos.push_back(Montar("apply onu %d %d %d vlan", Endereco(slot, pon, onu)));
    } catch (const ErroValor& e) {
        // The exception comes while the list is still being built, so no step has been sent yet.
        FCLI.LastError = e.what();
        return false;
    }
    // The steps are not undone: a failure midway leaves the earlier ones sent, without the apply
    // step that ends the list.
    for (const auto& c : passos)
        if (!Executar(c, kTimeout)) return false;
    return true;
}

bool TOnuVLAN::Deleta(int slot, int pon, int onu, int porta) {
    auto v = Endereco(slot, pon, onu);
    v.push_back(Numero("Porta", porta));
    return Executar(RP1000() ? "set epon slot %d pon %d onu %d port %d service number down"
                             : "set epon slot %d pon %d onu %d port  %d service 1 serv_flag disable",
                    v, kTimeout);
}

}  // namespace orvalis::cli
