/*
 * Pairs each OLT-wide question with its command, table shape and parser, and runs it over the
 * session in FCLI. Table questions hand all of this to Listar. The totals go through Executar and
 * are then read from FCLI.FRetorno, so no other command may run in between.
 */
#include "drivers/cli/olt.hpp"

#include "drivers/cli/cli.hpp"
#include "drivers/cli/operacao.hpp"
#include "drivers/cli/saida_olt.hpp"

namespace orvalis::cli {

bool TOLT::ListarPlacas(Tabela& Tabela) { return Listar(FCLI, comandos::ListarPlacas, {}, kFormaPlacas, Tabela, LerPlacas); }

bool TOLT::SinalPortaPon(int Slot, int Pon, Tabela& Tabela) {
    // The parser needs the slot and port besides the lines, so the lambda carries copies of them.
    // Inside it the type is written orvalis::Tabela because the parameter hides the name.
    return Listar(FCLI, comandos::SinalPortaPon, {Numero("Slot", Slot), Numero("Pon", Pon)}, kFormaSinalPortaPon, Tabela,
                  [=](const LinhasSaida& l, orvalis::Tabela& t) { return LerSinalPortaPon(l, Slot, Pon, t); });
}

bool TOLT::ListaVersoesOnu(int Slot, int Pon, Tabela& Tabela) {
    return Listar(FCLI, comandos::ListaVersoesOnu, {Numero("Slot", Slot), Numero("Pon", Pon)}, kFormaVersoesOnu, Tabela,
                  [=](const LinhasSaida& l, orvalis::Tabela& t) { return LerVersoesOnu(l, Slot, Pon, t); });
}

bool TOLT::OnusTotal(int& Total, int& Onlines) {
    // Cleared before the command, so a failure leaves zeros and not the caller's old values.
    Total = Onlines = 0;
    if (!Executar(FCLI, comandos::OnusTotal, {})) return false;
    const TotaisOnus t = LerOnusTotal(FCLI.FRetorno);
    Total = t.total;
    Onlines = t.onlines;
    return true;
}

bool TOLT::ListaOnus(int Slot, int Pon, Tabela& Tabela) {
    return Listar(FCLI, comandos::ListaOnus, {Numero("Slot", Slot), Numero("Pon", Pon)}, kFormaListaOnus, Tabela,
                  [=](const LinhasSaida& l, orvalis::Tabela& t) { return LerListaOnus(l, Slot, Pon, t); });
}

}  // namespace orvalis::cli
