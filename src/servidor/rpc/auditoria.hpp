#pragma once
// The audit trail's side of the RPC frame: the row of one call of a method that changes
// something (Metodo::auditoria), built from the checked inputs and the answer once it is known.
#include "dominio/auditoria.hpp"
#include "servidor/rpc/http.hpp"
#include "servidor/rpc/registro.hpp"

#include <boost/json/value.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace orvalis {

class TServerContainer1;
struct ChamadaPreparada;

// What a secret becomes in a row.
inline constexpr std::string_view kSegredoMascarado = "***";

// The row of one call: the inputs by name as a JSON object (the key left out, every secret
// parameter and every secret column of a container masked), the out parameters and return
// value the same way, the error text (the answer's error, else the method's own Erro), and the
// target the method declares. `oltDaConcessao` answers the OLT of a grant for a target that
// names one. The time is now.
LinhaAuditoria MontarLinhaAuditoria(const Metodo& m, const std::vector<boost::json::value>& entradas,
                                    const ContextoChamada& contexto, const Resposta& resposta,
                                    const std::function<std::optional<int>(int)>& oltDaConcessao);

// Writes the row of a call that ran its body. Never raises: a row that cannot be written is
// logged (the method's name and the database's message, no values) and the call's answer stays
// as it was, so a device write that was done is never reported as failed.
void AuditarChamada(TServerContainer1& container, const ChamadaPreparada& chamada, const Resposta& resposta) noexcept;

}  // namespace orvalis
