#pragma once
// TServerContainer1: what lives from start to stop and every session shares: the installation,
// its settings, the system database (BancoSistema) and the keys of maintenance logins.
#include "common/banco.hpp"
#include "common/instalacao.hpp"
#include "common/parametros.hpp"
#include "dominio/chaves.hpp"
#include "dominio/identidade.hpp"
#include "servidor/rpc/tentativas_login.hpp"

#include <atomic>
#include <chrono>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace orvalis {

// The process-wide stop flag: raised once by the stop event, never cleared.
extern std::atomic<bool> ServidorParando;

class CanaisCallback;

class TServerContainer1 {
public:
    TServerContainer1(Instalacao instalacao, Configuracao config, std::unique_ptr<PoolBanco> banco);
    ~TServerContainer1();

    const Instalacao& Inst() const { return instalacao_; }
    const Configuracao& Config() const { return config_; }
    PoolBanco& BancoSistema() { return *banco_; }

    // Maintenance logins are kept in memory only.
    void RegistrarChaveManutencao(const std::string& chave);
    bool EhChaveManutencao(const std::string& chave) const;

    // Turns a key into its owner: a maintenance key here, a session key or an API key (exactly 32
    // characters) through the system database (dominio/chaves.hpp). Anything else is no one; a key of
    // any other length is no one without a query, and an unknown key is remembered as such. Every
    // database transaction costs a synced write, so a resolved key is trusted for a short while
    // (cache_chaves_ms, and never past the key's end); methods that delete users or change grants
    // call EsquecerChaves(), which also has the callback listeners and channels checked again.
    Identidade ResolverChave(const std::string& chave);
    void EsquecerChaves();
    // The key's owner as the database says now, past the cache and without counting as a use:
    // how open callback listeners and channels are checked again while they live.
    Identidade ConferirChave(const std::string& chave);
    // How long session keys live (chave_inativa_horas, chave_max_dias): an ended key is no one.
    ValidadeChaves Validade() const;
    // The user of a grant (usuarios_olts.ID), or -1.
    int DonoDaConcessao(int idGrant);
    // The callback channels: listeners, broadcasts, request channels (servidor/callback).
    CanaisCallback& Callbacks() { return *callbacks_; }
    // Failed logins per login and address, shared through the system database (see TentativasLogin).
    TentativasLogin& Tentativas() { return tentativas_; }
    // Whether the user holds a grant on the router (usuarios_mikrotiks).
    bool TemConcessaoMikrotik(int idUsuario, int idMikrotik);

private:
    Instalacao instalacao_;
    Configuracao config_;
    std::unique_ptr<PoolBanco> banco_;
    mutable std::mutex mutex_;
    std::set<std::string> chavesManutencao_;
    struct Lembrada {
        Identidade identidade;
        std::chrono::steady_clock::time_point validade;
    };
    std::unordered_map<std::string, Lembrada> lembradas_;
    // keys found to be no one's, for the same while: a guesser costs no query per try
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> negadas_;
    TentativasLogin tentativas_;
    // last: its channels use everything above, and it stops them before the rest goes
    std::unique_ptr<CanaisCallback> callbacks_;
};

// A new GUID in its 36-character form, upper case, without braces.
std::string NovoGuid();

}  // namespace orvalis
