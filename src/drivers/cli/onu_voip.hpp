#pragma once
// TOnuVoIP: the voice (POTS) ports of one ONU: their voice services as the OLT keeps them, the
// removal of a port's service with the NGN user bound to it, and the OLT's call tests of a port.
// Owned by TOnu; holds the session without owning it.
#include "common/tabela.hpp"

#include <string>

namespace orvalis::cli {

class TCLI;

class TOnuVoIP {
public:
    explicit TOnuVoIP(TCLI& cli) : FCLI(cli) {}
    TOnuVoIP(const TOnuVoIP&) = delete;
    TOnuVoIP& operator=(const TOnuVoIP&) = delete;

    // The voice service of every port of the ONU, one row per port, ordered by "port".
    bool ListarPortas(int Slot, int Pon, int Numero, Tabela& Tabela);
    // Switches the port off and removes its voice service and the NGN user bound to it (the user
    // whose telephone number, or else whose user number, is the port's). When the port has a
    // number but no listed user holds it, nothing is deleted and the result is false with the
    // reason in the session's LastError.
    bool DeletaVoIP(int Slot, int Pon, int Numero, int Porta);
    // Starts (StartStop true) or stops the OLT's simulated incoming / outgoing call on a port.
    // `Resultado` receives the OLT's report (without the echoed command and the prompt).
    bool SimularChamadaEntrada(bool StartStop, int Slot, int Pon, int Numero, int Porta, int Timeout, std::string& Resultado);
    bool SimularChamadaSaida(bool StartStop, int Slot, int Pon, int Numero, int Porta, int Timeout, const std::string& Telefone,
                             std::string& Resultado);

private:
    bool LerResultadoChamada(bool ok, std::string& Resultado) const;
    TCLI& FCLI;
};

}  // namespace orvalis::cli
