#pragma once
// What the ONU WAN and port VLAN operations share: the command directory of their firmware
// family, the ONU address as command values, and commands built by the codec and run there.
#include "drivers/cli/comando.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orvalis::cli {

class TCLI;

// Where the firmware families keep these commands.
inline constexpr std::string_view kDiretorioServicosRP1000 = "onu\\lan", kDiretorioServicos = "epononu\\qinq";

class TServicoOnu {
public:
    explicit TServicoOnu(TCLI& cli) : FCLI(cli) {}

protected:
    bool RP1000() const;
    // RP1000 keeps these commands in "onu\lan", the other families in "epononu\qinq".
    std::string Diretorio() const;
    // Slot, PON and ONU number as the first three values of a command.
    static std::vector<Valor> Endereco(int slot, int pon, int onu);

    // The command built from the template and values, run in Diretorio(). A refused value gives
    // false with the reason in LastError, and nothing is sent.
    bool Executar(std::string_view modelo, const std::vector<Valor>& valores, int timeoutMs);
    // A command already built (see Montar): runs it, and when `segredo` is set keeps it out of
    // the transcript and of LastError, where the command's echo would otherwise show it.
    struct Comando {
        std::string texto;
        std::string visivel;  // the text with the secret masked
        std::string segredo;
    };
    bool Executar(const Comando& comando, int timeoutMs);
    // Builds the command; the value at position `segredo` (if any) is hidden in `visivel`.
    // Raises ErroValor when a value is refused.
    Comando Montar(std::string_view modelo, std::vector<Valor> valores, int segredo = -1) const;

    TCLI& FCLI;
};

}  // namespace orvalis::cli
