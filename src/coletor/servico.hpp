#pragma once
// The collector service: start, the one-second tick that spaces the runs by five idle ticks, a
// run over every assigned OLT (several at once, each with its five walks in parallel) and stop.
#include "coletor/configuracao.hpp"
#include "coletor/gravacao.hpp"
#include "coletor/metricas_coletor.hpp"
#include "common/codepage.hpp"
#include "common/instalacao.hpp"
#include "common/log.hpp"

#include <soci/session.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvalis {

class TOrvalis_Coletor {
public:
    TOrvalis_Coletor(Instalacao instalacao, bool debug);
    ~TOrvalis_Coletor();

    // Reads the settings and opens the database. False when the database cannot be opened or
    // lacks the leases' tables; a settings error leaves the service idle (true, no runs).
    bool ServiceStart();
    // Ticks once a second until ServiceStop; a run in progress ends at its next check. The
    // leases are renewed meanwhile, and given up at the end.
    void ServiceExecute();
    // Sets the stop flag (any thread) and logs the stop.
    void ServiceStop();

    // One tick of the timer; public for the service loop only.
    void tmColetaTimer();
    // One collection run over this collector's share of the assigned OLTs.
    void ExecutarColeta();

    bool Parado() const { return FStatusParado.load(); }

private:
    void SalvarLog(const std::string& log, bool debug = false);
    void SalvaDadosColetados(const std::string& nome, const std::string& host, const std::string& conteudo);
    // True when the OLT's rows were replaced.
    bool ColetarOlt(const OltColeta& olt, soci::session& sessao);
    // Opens again a connection the database no longer answers on (a restart, a network failure);
    // false, logged, when that fails too.
    bool Reconectar(soci::session& sessao);

    Instalacao instalacao_;
    bool debug_;
    ArquivoLog log_;
    ConfiguracaoColetor config_;
    CodePage codePage_;
    std::unique_ptr<soci::session> BancoDados;
    // The connections of the other OLTs collected at once, opened on first use.
    std::vector<std::unique_ptr<soci::session>> outrasConexoes_;
    std::string marca_;  // "host:pid:random", this collector in the leases
    std::unique_ptr<ConcessoesOlts> concessoes_;
    bool ocioso_ = false;     // settings unreadable: ticks do nothing
    int contador_ = 0;
    std::atomic<bool> FStatusParado{true};
    std::mutex esperaMutex_;
    std::condition_variable espera_;
    MetricasColetor metricas_;
    std::unique_ptr<metricas::ServidorMetricas> servidorMetricas_;  // [coletor] porta_metricas
    bool vigia_ = false;  // under a systemd watchdog: the loops say they are alive
};

}  // namespace orvalis
