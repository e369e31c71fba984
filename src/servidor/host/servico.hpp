#pragma once
// TOrvalis_Servidor: the server daemon's start and stop events.
#include "common/instalacao.hpp"
#include "common/log.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace orvalis {

class TServerContainer1;
class GerenciadorSessoes;
class Despachante;
class PoolTrabalho;
class PoolDedicado;
class ChamadasEmCurso;
struct Metodo;
class ServidorHttp;
class TWebModule1;
class LimpezaPeriodica;
class CanaisDifusao;
class OperacaoServidor;
namespace systemd {
class Vigia;
}

class TOrvalis_Servidor {
public:
    explicit TOrvalis_Servidor(Instalacao instalacao);
    ~TOrvalis_Servidor();

    // The start event: answers false (after logging why) when the server cannot run.
    bool ServiceStart();
    // The stop event: raises ServidorParando, answers the calls in flight (waiting up to
    // [servidor] tempo_parada_s), stops serving and ends every session.
    void ServiceStop();

    std::string ErroUpgrade;
    // Why the start failed, for the console (the log has the operator's line).
    std::string ErroInicio;

private:
    Instalacao instalacao_;
    ArquivoLog log_;
    std::unique_ptr<TServerContainer1> container_;
    std::unique_ptr<GerenciadorSessoes> sessoes_;
    std::unique_ptr<Despachante> despachante_;
    // Calls in flight of each method that bounds them (Metodo::simultaneas); outlives the pools.
    std::map<const Metodo*, std::unique_ptr<ChamadasEmCurso>> emCurso_;
    std::unique_ptr<PoolTrabalho> trabalhadores_;      // database-only methods, web files
    std::unique_ptr<PoolDedicado> dispositivos_;       // methods that talk to devices
    std::unique_ptr<PoolDedicado> bancosXnm_;          // methods that read management databases
    std::unique_ptr<TWebModule1> web_;
    std::unique_ptr<ServidorHttp> LServer;
    std::unique_ptr<LimpezaPeriodica> limpezaChaves_;     // removes ended session keys
    std::unique_ptr<LimpezaPeriodica> limpezaAuditoria_;  // removes audit rows older than [auditoria] dias
    std::unique_ptr<LimpezaPeriodica> limpezaFalhas_;     // removes failed logins too old to hold anyone
    std::unique_ptr<CanaisDifusao> difusao_;           // keep-alive and alarm totals
    // /metrics, /health, /ready and the counting behind them; outlives the listener and the pools
    std::unique_ptr<OperacaoServidor> operacao_;
    std::unique_ptr<systemd::Vigia> vigia_;            // the watchdog's pings, under systemd
    std::chrono::milliseconds tempoParada_{10000};     // how long the stop waits for calls in flight
    // Ends the callback channels (broadcasts, request channels, listeners) before what they use.
    void PararCallbacks();
};

}  // namespace orvalis
