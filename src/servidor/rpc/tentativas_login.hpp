#pragma once
// Failed logins per login name and client address pair, and per client address. After
// `maxFalhas` failures within the window, further tries of that login from that address, or of
// any login from that address, are refused at once, without
// looking at the password, for a delay (5 s) that doubles with each further failure (up
// to a minute). Whether the login exists makes no difference. The same login tried from another
// address is not held: a guesser cannot lock the real user out. Nothing here sleeps: a refused
// try is answered immediately.
//
// With the system database given (Compartilhar), the failures are also written there
// (dominio/falhas_login.hpp) and a try is weighed against every instance's failures: a guesser
// who spreads his tries over the instances behind a proxy is held as on one. What this instance
// counted itself stays in memory: a try it already knows to be held costs no query, and an
// unreachable database still leaves this instance's own back-off in force.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvalis {

class PoolBanco;

class TentativasLogin {
public:
    using Relogio = std::chrono::steady_clock;

    TentativasLogin(size_t maxFalhas = 5, std::chrono::seconds janela = std::chrono::seconds(60))
        : maxFalhas_(maxFalhas), janela_(janela) {}

    // Shares the failures through the system database (null: this instance only). Set once,
    // before the first login.
    void Compartilhar(PoolBanco* banco) { banco_ = banco; }

    // The seconds left before a try for this login from this address is considered (0 = now).
    // `registrar` is set when the refusal should be logged (once per minute per login/address).
    long long Espera(const std::string& login, const std::string& ip, bool& registrar);
    void Falhou(const std::string& login, const std::string& ip);
    // A successful login clears the failures of the login from that address (not those of the
    // address as a whole).
    void Acertou(const std::string& login, const std::string& ip);
    // Tries refused by the delay since the start (for the metrics).
    uint64_t Recusadas() const { return recusadas_.load(std::memory_order_relaxed); }

    // How long failures are kept in the database: older ones weigh on no delay.
    static constexpr std::chrono::hours kGuardaFalhas{1};

private:
    struct Registro {
        std::deque<Relogio::time_point> falhas;
        Relogio::time_point bloqueadoAte{};
        Relogio::time_point ultimoAviso{};
        int excesso = 0;
    };
    void Limpar(Relogio::time_point agora);
    // When the shared failures of the key hold it, by this instance's clock (epoch when they do not).
    Relogio::time_point BloqueioCompartilhado(const std::string& login, const std::string& ip, bool doPar);
    void AvisarErroBanco(const std::exception& e);

    const size_t maxFalhas_;
    const std::chrono::seconds janela_;
    PoolBanco* banco_ = nullptr;
    std::mutex mutex_;
    std::unordered_map<std::string, Registro> porChave_;  // login and address pairs, addresses
    std::atomic<uint64_t> recusadas_{0};
    std::atomic<bool> erroBancoAvisado_{false};
};

}  // namespace orvalis
