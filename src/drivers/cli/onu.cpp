/*
 * Asks about one ONU by running a command on the session and passing the answer left in
 * FCLI.FRetorno to a parser. That answer has to be read before the session runs anything else.
 */
#include "drivers/cli/onu.hpp"

#include "drivers/cli/cli.hpp"
#include "drivers/cli/operacao.hpp"
#include "drivers/cli/saida_onu.hpp"

namespace orvalis::cli {

int TOnu::Distancia(int Slot, int Pon, int Numero) {
    // The parameter Numero hides the function of the same name, hence the cli:: prefix here and
    // below.
    if (!Executar(FCLI, comandos::Distancia, {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)}))
        return 0;
    return LerDistancia(FCLI.FRetorno);
}

bool TOnu::LastOnOff(int Slot, int Pon, int Numero, DataHora& DataOnline, DataHora& DataOffline) {
    if (!Executar(FCLI, comandos::LastOnOff, {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)}))
        return false;
    auto datas = LerLastOnOff(FCLI.FRetorno);
    // Neither date is written when the answer can't be read, so the caller's values survive a
    // false.
    if (!datas) return false;
    DataOnline = datas->online;
    DataOffline = datas->offline;
    return true;
}

bool TOnu::Ligada(int Slot, int Pon, int Numero) {
    // The answer is parsed only after the command succeeded; false therefore means either not
    // active or not answered.
    return Executar(FCLI, comandos::Ligada, {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)}) &&
           LerLigada(FCLI.FRetorno);
}

bool TOnu::NivelSinal(int Slot, int Pon, int Numero, Tabela& Tabela) {
    return Listar(FCLI, comandos::NivelSinal, {cli::Numero("Slot", Slot), cli::Numero("Pon", Pon), cli::Numero("Numero", Numero)},
                  kFormaNivelSinal, Tabela, LerNivelSinal);
}

bool TOnu::OnuCadastrada(const std::string& Serial, bool& Cadastrada, int& Slot, int& Pon, int& Numero, std::string& Modelo) {
    Modelo.clear();
    // the answer is examined whatever the command's own result
    Executar(FCLI, comandos::OnuCadastrada, {Palavra("Serial", Serial)});
    const OnuRegistrada r = LerOnuCadastrada(FCLI.FRetorno);
    // Cadastrada is written even when the return value is false, so callers must check the return
    // value before relying on it.
    Cadastrada = r.cadastrada;
    if (r.slot) Slot = *r.slot;
    if (r.pon) Pon = *r.pon;
    if (r.numero) Numero = *r.numero;
    Modelo = r.modelo;
    return r.reconhecida;
}

}  // namespace orvalis::cli
