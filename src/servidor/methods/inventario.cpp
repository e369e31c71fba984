// Inventory methods.
#include "servidor/rpc/metodos_fh.hpp"
#include "common/texto.hpp"
#include "servidor/rpc/registro.hpp"

#include <chrono>
#include <ctime>

namespace orvalis {

// The server's local time as "hh:mm:ss zzz".
std::string TMetodosFH::TesteSimples() {
    auto agora = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(agora);
    std::tm tm{};
    // localtime_r fills a local buffer, so concurrent calls do not share the static one of
    // localtime.
    localtime_r(&t, &tm);
    // The remainder keeps the milliseconds within the second: a count ending in 5004 gives 4,
    // printed as "004". Both parts come from the same instant.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(agora.time_since_epoch()).count() % 1000;
    return Formatar("%02d:%02d:%02d %03d", tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
}

void PublicarMetodosInventario(Registro& r) {
    r.Adicionar(Publicar("TesteSimples", &TMetodosFH::TesteSimples, {}, Acesso::Livre(), /*imediato=*/true));
}

}  // namespace orvalis
