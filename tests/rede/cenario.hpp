#pragma once
// A scenario over the simulated network: clients keep calling (logins, listings, device reads
// and writes, the ONU list, callback listeners) while a timeline of events changes the network
// and the inventory under them, and invariants are checked as it goes. One runner serves the
// short scenario of the test suite and the long soak run: the timeline is one round of events,
// repeated until the run's length is reached.
#include "rede/diario.hpp"
#include "rede/rede_provedor.hpp"

#include <atomic>
#include <chrono>

namespace orvalis::rede {

struct OpcoesCenario {
    std::chrono::seconds duracao{150};
    int clientes = 4;  // threads calling at once, each as one user
    // Pause between one client's calls: the load stays what 2 cores can serve next to every
    // device, the database engine and the collector.
    std::chrono::milliseconds pausa{40};
    // The bound of the liveness invariant: while calls hang on devices and on the management
    // database, Login, TesteSimples and a listing each answer within it.
    std::chrono::milliseconds limiteVivacidade{1000};
    // Set from outside (a signal) to end the run early, still cleanly.
    const std::atomic<bool>* interromper = nullptr;
};

// Runs the scenario on a network whose services are not started yet; answers when the run ends.
void RodarCenario(RedeProvedor& rede, const OpcoesCenario& opcoes, Diario& diario);

// The invariants read at the end of a run, recorded in the diary like the others: no log holds a
// stored secret (in clear or as stored), and the last server and collector processes did not grow
// between the first and the last third of their lives.
void ConferirAoFim(RedeProvedor& rede, Diario& diario);

}  // namespace orvalis::rede
