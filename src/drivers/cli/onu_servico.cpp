/*
 * Builds a command from a template, runs it in the firmware family's directory and masks a secret
 * in what the session records. Commands without a secret take the template overload of Executar;
 * those with one go through Montar first, and the caller handles ErroValor.
 */
#include "drivers/cli/onu_servico.hpp"

#include "drivers/cli/cli.hpp"
#include "drivers/cli/leitura.hpp"

namespace orvalis::cli {

namespace {
constexpr const char* kMascara = "****";
}

bool TServicoOnu::RP1000() const { return FCLI.VersaoFirmware == TVersao::RP1000; }

std::string TServicoOnu::Diretorio() const { return std::string(RP1000() ? kDiretorioServicosRP1000 : kDiretorioServicos); }

std::vector<Valor> TServicoOnu::Endereco(int slot, int pon, int onu) {
    return {Numero("Slot", slot), Numero("Pon", pon), Numero("Onu", onu)};
}

TServicoOnu::Comando TServicoOnu::Montar(std::string_view modelo, std::vector<Valor> valores, int segredo) const {
    Comando c;
    c.texto = MontarComando(modelo, valores, FCLI.PaginaCodigo());
    c.visivel = c.texto;
    if (segredo >= 0) {
        // Positions count from 0, and at() throws on one past the end, which keeps the unchecked
        // accesses below in range.
        c.segredo = valores.at(size_t(segredo)).Texto(FCLI.PaginaCodigo());
        valores[size_t(segredo)] = Palavra(valores[size_t(segredo)].campo(), kMascara);
        c.visivel = MontarComando(modelo, valores, FCLI.PaginaCodigo());
    }
    return c;
}

bool TServicoOnu::Executar(std::string_view modelo, const std::vector<Valor>& valores, int timeoutMs) {
    Comando c;
    try {
        c = Montar(modelo, valores);
    } catch (const ErroValor& e) {
        FCLI.LastError = e.what();
        return false;
    }
    return Executar(c, timeoutMs);
}

bool TServicoOnu::Executar(const Comando& c, int timeoutMs) {
    // Marks where this command's log begins, so earlier entries stay untouched by the masking.
    const size_t inicioLog = FCLI.FLogs.size();
    bool ok = FCLI.ExecutaComando(Diretorio(), c.texto, timeoutMs);
    if (!c.segredo.empty()) {
        // the transcript names the command; a failure text quotes the OLT's echo of it
        FCLI.FLogs = FCLI.FLogs.substr(0, inicioLog) + Substituir(FCLI.FLogs.substr(inicioLog), c.texto, c.visivel);
        // The whole command is replaced first, then the bare secret, which covers a message
        // quoting just part of the command.
        FCLI.LastError = Substituir(Substituir(FCLI.LastError, c.texto, c.visivel), c.segredo, kMascara);
    }
    return ok;
}

}  // namespace orvalis::cli
