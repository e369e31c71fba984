#pragma once
// The callback channels' transport: WebSocket listeners on the HTTP port, a registry of them by
// client id and owner, broadcasts to every listener, and request-channel deliveries that wait
// for the one listener's answer (a bounded wait: a vanished client never holds a channel for
// good). Request channels run on a bounded set of threads; the stop ends them all.
//
// Listeners and channels follow the access model while they live, not only when they open: the
// key each was opened with, and the access rule a channel started under, are checked again every
// `conferencia` (the time a resolved key is trusted, so a revocation made on another instance
// reaches them as it reaches calls) and at once when this instance changes users or grants
// (Reconferir). A listener whose key no longer holds, or holds for someone else, is closed; a
// channel whose key or rule no longer holds is cancelled, which stops its device polling.
// One user holds at most `maxOuvintesPorUsuario` listeners and `maxCanaisPorUsuario` channels,
// and a channel's device sessions count against the user's cap on device calls.
//
// Frames (text, JSON):
//   server -> client, broadcast:        {"canal":"callback","mensagem":{...}}
//   server -> client, request channel:  {"canal":"<CallBackID>","seq":n,"mensagem":{...}}
//   client -> server, answer:           {"seq":n,"resposta":<any JSON>}
#include "dominio/identidade.hpp"

#include <boost/json/object.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvalis {

struct PedidoUpgrade;
class SessaoWs;

struct OpcoesCallback {
    std::chrono::milliseconds esperaResposta{60000};  // [callback] espera_resposta_s
    size_t maxCanais = 64;                            // [callback] max_canais: request channels at once
    size_t maxOuvintes = 10000;                       // [callback] max_ouvintes: sockets at once
    size_t maxFila = 256;                             // frames waiting to be sent to one listener
    size_t maxOuvintesPorUsuario = 32;                // [callback] max_ouvintes_por_usuario
    size_t maxCanaisPorUsuario = 8;                   // [callback] max_canais_por_usuario
    std::chrono::milliseconds conferencia{2000};      // keys and rules checked again ([servidor] cache_chaves_ms)
};

class LimitePorUsuario;

class CanaisCallback {
public:
    using ResolverChave = std::function<Identidade(const std::string&)>;
    // Whether the rule a channel started under still admits its key's owner (administrators
    // always pass and are not asked).
    using Permanece = std::function<bool(const Identidade&)>;

    // `resolver` turns the key of a new listener into its owner; `conferir` checks a key again
    // (straight from where keys live, without counting as a use). Either may raise: a key that
    // cannot be checked is kept, a database outage closes nobody.
    CanaisCallback(OpcoesCallback opcoes, ResolverChave resolver, ResolverChave conferir);
    ~CanaisCallback();
    CanaisCallback(const CanaisCallback&) = delete;
    CanaisCallback& operator=(const CanaisCallback&) = delete;

    // From the HTTP listener: a request to open a listener. Answers 401 without a valid key (query
    // `key=` or "Authorization: Bearer"), 400 without a client id, 503 when full or stopping.
    void Aceitar(PedidoUpgrade&& pedido);

    // Sends the message to every listener; answers how many it was queued for. Failures are ignored.
    size_t Difundir(const boost::json::object& mensagem);
    // Sends each listener the message `para` gives for its key's owner (none: that listener gets
    // nothing). `para` is asked once per distinct owner (user, grant and flag), not per listener.
    size_t DifundirPor(const std::function<std::optional<boost::json::object>(const Identidade&)>& para);

    // Whether a listener of user `idUsuario` is registered here under `callbackId`: behind a proxy
    // that sends a client's calls to another instance than its listener's, a channel would send
    // to no one, so it is not started.
    bool TemOuvinte(const std::string& callbackId, int idUsuario) const;

    struct Entrega {
        bool entregue = false;
        std::string resposta;  // the client's answer as JSON text; empty when not delivered
    };
    // Delivers the message to the listener registered under `callbackId` by user `idUsuario`
    // (the latest one when several are) and waits for its answer: at most the answer time-out,
    // and no longer than the listener's socket stays open, the service runs or `cancelado` stays
    // false.
    Entrega Enviar(const std::string& callbackId, int idUsuario, const boost::json::object& mensagem,
                   const std::atomic<bool>* cancelado = nullptr);

    // Who starts a request channel: the key of the call, its owner, the rule to check again
    // while it runs, and how many device sessions it holds open at once.
    struct DonoCanal {
        std::string chave;
        Identidade identidade;
        Permanece permanece;
        size_t sessoesDispositivo = 1;
    };
    using Cancelamento = std::shared_ptr<std::atomic<bool>>;
    // Runs a request channel on one of the channel threads; false with `Erro` set when all are
    // busy, the owner already runs his most, his device calls are at their cap, or the service
    // is stopping (nothing is started then). `corpo` gets the flag raised when the channel is
    // cancelled (its access ended); it ends its loop then.
    bool IniciarCanal(DonoCanal dono, std::function<void(const Cancelamento&)> corpo, std::string& Erro);
    // The cap on device calls per user that the channels' device sessions count against, and
    // the refusal's text (set once at start, before any channel runs).
    void DefinirLimiteDispositivos(LimitePorUsuario* limite, std::string excesso);

    // Sleeps up to `tempo`; false when the service stops (or `cancelado` is raised) meanwhile:
    // the caller ends its loop.
    bool Dormir(std::chrono::milliseconds tempo, const std::atomic<bool>* cancelado = nullptr);
    bool Parando() const { return parando_; }
    // Closes every listener, fails every waiting delivery, waits for the channels to end.
    void Parar();
    // Checks every listener's key and every channel's key and rule now, not at the next period:
    // users or grants just changed here.
    void Reconferir();

    // Listeners open or opening.
    size_t Ouvintes() const;
    size_t CanaisAtivos() const { return ativos_; }
    const OpcoesCallback& Opcoes() const { return opcoes_; }

    // Used by the sessions.
    void Registrar(const std::shared_ptr<SessaoWs>& s);
    void Remover(SessaoWs* s);
    void Responder(SessaoWs* s, long long seq, std::string resposta);

private:
    struct Canal {
        DonoCanal dono;
        Cancelamento cancelado;
    };
    void Conferir();
    void ConferirTudo();
    struct Espera {
        SessaoWs* sessao = nullptr;
        bool pronta = false;
        bool falhou = false;
        std::string resposta;
    };

    OpcoesCallback opcoes_;
    ResolverChave resolver_, conferir_;
    LimitePorUsuario* dispositivos_ = nullptr;
    std::string excessoDispositivos_;
    std::atomic<bool> parando_{false};
    std::atomic<size_t> ativos_{0};
    std::atomic<long long> proximoSeq_{1};

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::weak_ptr<SessaoWs>> sessoes_;  // in order of registration
    std::map<long long, std::shared_ptr<Espera>> esperas_;
    std::vector<std::thread> threads_;               // request channels (ended ones are joined lazily)
    std::vector<std::thread::id> terminadas_;
    std::map<long long, Canal> canais_;              // running request channels
    long long proximoCanal_ = 1;
    size_t ouvintes_ = 0;                            // listeners open or opening, per user below
    std::map<int, size_t> ouvintesPorUsuario_;
    bool reconferir_ = false;
    bool falhaConferir_ = false;                     // the last round could not check some key (logged once)
    std::condition_variable cvConferencia_;
    std::thread conferencia_;                        // started last, in the constructor
};

}  // namespace orvalis
