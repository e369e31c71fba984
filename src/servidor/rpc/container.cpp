#include "servidor/rpc/container.hpp"

#include "common/texto.hpp"
#include "dominio/chaves.hpp"
#include "servidor/callback/canais.hpp"

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace orvalis {

std::atomic<bool> ServidorParando{false};

std::string NovoGuid() {
    // Session ids and keys must not be guessable, so they come from the kernel's generator; one
    // read per 256 ids keeps it off the path of every new session.
    struct Reserva {
        unsigned char bytes[4096];
        size_t usados = sizeof bytes;
        ~Reserva() { ::explicit_bzero(bytes, sizeof bytes); }  // the ids not handed out go too
    };
    // on the heap, made by a thread's first id: in static thread storage its 4 kB would be
    // resident in every thread of the server
    thread_local std::unique_ptr<Reserva> guardada;
    if (!guardada) guardada = std::make_unique<Reserva>();
    Reserva& reserva = *guardada;
    if (reserva.usados + 16 > sizeof reserva.bytes) {
        for (size_t lidos = 0; lidos < sizeof reserva.bytes;) {
            ssize_t n = ::getrandom(reserva.bytes + lidos, sizeof reserva.bytes - lidos, 0);
            if (n < 0 && errno != EINTR) throw std::runtime_error("sem fonte de números aleatórios");
            if (n > 0) lidos += size_t(n);
        }
        reserva.usados = 0;
    }
    boost::uuids::uuid u;
    std::memcpy(u.data, reserva.bytes + reserva.usados, 16);
    std::memset(reserva.bytes + reserva.usados, 0, 16);  // an id handed out is not kept
    reserva.usados += 16;
    u.data[6] = (u.data[6] & 0x0F) | 0x40;  // version 4 (random)
    u.data[8] = (u.data[8] & 0x3F) | 0x80;  // RFC 4122 variant
    return Maiusculas(boost::uuids::to_string(u));
}

TServerContainer1::TServerContainer1(Instalacao instalacao, Configuracao config, std::unique_ptr<PoolBanco> banco)
    : instalacao_(std::move(instalacao)), config_(std::move(config)), banco_(std::move(banco)) {
    // failed logins count on every instance of this database alike
    tentativas_.Compartilhar(banco_.get());
    OpcoesCallback opcoes;
    // The limits pull a bad setting into range instead of refusing to start: 0 seconds becomes 1,
    // and 100000 becomes 86400.
    opcoes.esperaResposta = std::chrono::seconds(std::clamp<long long>(config_.callbackEsperaS, 1, 24 * 3600));
    opcoes.maxCanais = size_t(std::clamp<long long>(config_.callbackMaxCanais, 1, 4096));
    opcoes.maxOuvintes = size_t(std::clamp<long long>(config_.callbackMaxOuvintes, 1, 1000000));
    opcoes.maxOuvintesPorUsuario = size_t(std::clamp<long long>(config_.callbackMaxOuvintesPorUsuario, 1, 1000000));
    opcoes.maxCanaisPorUsuario = size_t(std::clamp<long long>(config_.callbackMaxCanaisPorUsuario, 1, 4096));
    // listeners learn of a revocation as calls do: within the time a resolved key is trusted
    opcoes.conferencia = std::chrono::milliseconds(std::clamp<long long>(config_.cacheChavesMs, 500, 60000));
    callbacks_ = std::make_unique<CanaisCallback>(
        opcoes, [this](const std::string& k) { return ResolverChave(k); }, [this](const std::string& k) { return ConferirChave(k); });
}

TServerContainer1::~TServerContainer1() {
    // the channels still running reach the registry through this container while they end
    if (callbacks_) callbacks_->Parar();
    // Destroyed here and not with the other members, because its two functions call into this
    // object and need its maps and pool still alive.
    callbacks_.reset();
}

// Kept in memory only, so a maintenance key lasts as long as this process.
void TServerContainer1::RegistrarChaveManutencao(const std::string& chave) {
    std::lock_guard t(mutex_);
    chavesManutencao_.insert(chave);
}

bool TServerContainer1::EhChaveManutencao(const std::string& chave) const {
    std::lock_guard t(mutex_);
    return chavesManutencao_.count(chave) > 0;
}

// Forgets accepted and refused keys alike, so the next call with any of them asks the database
// again. The lock is released before Reconferir because the functions given to the channels take
// the same mutex.
void TServerContainer1::EsquecerChaves() {
    {
        std::lock_guard t(mutex_);
        lembradas_.clear();
        negadas_.clear();
    }
    if (callbacks_) callbacks_->Reconferir();
}

// Asks the database even when the key is remembered, unlike ResolverChave. A valid answer is not
// stored; an invalid one removes the key from the accepted ones.
Identidade TServerContainer1::ConferirChave(const std::string& chave) {
    if (EhChaveManutencao(chave)) return ResolverChave(chave);
    if (chave.size() != 36 && chave.size() != 32) return {};
    Identidade id = IdentidadeDaChave(BancoSistema(), chave, Validade(), nullptr, false);
    if (!id.Valida()) {
        // calls stop trusting it at once too
        std::lock_guard t(mutex_);
        lembradas_.erase(chave);
    }
    return id;
}

Identidade TServerContainer1::ResolverChave(const std::string& chave) {
    Identidade id;
    if (chave.empty()) return id;
    if (EhChaveManutencao(chave)) {
        // A maintenance key acts as an administrator with user id -1 and needs no database.
        id.tipo = Identidade::Tipo::Manutencao;
        id.idUsuario = -1;
        id.administrador = true;
        return id;
    }
    if (chave.size() != 36 && chave.size() != 32) return id;  // no key of ours has another length
    // Read before the query, so the time the database takes counts against the remembered answer's
    // life.
    const auto agora = std::chrono::steady_clock::now();
    if (config_.cacheChavesMs > 0) {
        std::lock_guard t(mutex_);
        auto it = lembradas_.find(chave);
        // An expired entry is left in place; the fresh answer below overwrites it.
        if (it != lembradas_.end() && it->second.validade > agora) return it->second.identidade;
        auto n = negadas_.find(chave);
        if (n != negadas_.end() && n->second > agora) return id;
    }
    // IdentidadeDaChave receives this by pointer to report the key's remaining time. With a cache
    // time of 5000 ms and 1200 ms left, the key is remembered for 1200.
    long long restanteMs = config_.cacheChavesMs;
    id = IdentidadeDaChave(BancoSistema(), chave, Validade(), &restanteMs);
    if (config_.cacheChavesMs > 0) {
        // The lock was free during the query, so two threads may look up the same key at once;
        // each then writes its own answer and the later one stays.
        std::lock_guard t(mutex_);
        const auto validade = agora + std::chrono::milliseconds(config_.cacheChavesMs);
        if (id.Valida()) {
            // Bounds the memory by emptying the whole map, which costs one new query for each key
            // still in use.
            if (lembradas_.size() > 100000) lembradas_.clear();
            // never trusted past the key's own end
            lembradas_[chave] = {id, std::min(validade, agora + std::chrono::milliseconds(restanteMs))};
        } else {
            if (negadas_.size() > 100000) negadas_.clear();
            // Spares the database repeated tries with a bad key. A key that becomes valid
            // meanwhile may still be refused until this time ends or EsquecerChaves runs.
            negadas_[chave] = validade;
        }
    }
    return id;
}

ValidadeChaves TServerContainer1::Validade() const { return {config_.chaveInativaHoras, config_.chaveMaxDias}; }

// The namespace is spelled out because the member of the same name hides the free function. The
// same holds for TemConcessaoMikrotik below.
int TServerContainer1::DonoDaConcessao(int idGrant) { return orvalis::DonoDaConcessao(BancoSistema(), idGrant); }

bool TServerContainer1::TemConcessaoMikrotik(int idUsuario, int idMikrotik) {
    return orvalis::TemConcessaoMikrotik(BancoSistema(), idUsuario, idMikrotik);
}

}  // namespace orvalis
