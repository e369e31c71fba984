#include "servidor/rpc/tentativas_login.hpp"

#include <algorithm>

namespace orvalis {

namespace {
constexpr std::chrono::seconds kEsperaMaxima{60};
constexpr size_t kMaxRegistros = 100000;

// A login is counted with the address it is tried from: failures from one address never hold
// the same login tried from another (the real user's), and the address itself is counted on its
// own, so one address guessing many logins is held as well. The NUL cannot occur in an address.
std::string ChavePar(const std::string& login, const std::string& ip) { return "P:" + ip + '\0' + login; }
std::string ChaveEndereco(const std::string& ip) { return "A:" + ip; }
}  // namespace

long long TentativasLogin::Espera(const std::string& login, const std::string& ip, bool& registrar) {
    registrar = false;
    const auto agora = Relogio::now();
    std::lock_guard t(mutex_);
    long long resta = 0;
    for (const std::string& chave : {ChavePar(login, ip), ChaveEndereco(ip)}) {
        auto it = porChave_.find(chave);
        if (it == porChave_.end() || it->second.bloqueadoAte <= agora) continue;
        auto s = std::chrono::ceil<std::chrono::seconds>(it->second.bloqueadoAte - agora).count();
        resta = std::max<long long>(resta, s);
        if (agora - it->second.ultimoAviso >= std::chrono::minutes(1)) {
            it->second.ultimoAviso = agora;
            registrar = true;
        }
    }
    if (resta > 0) ++recusadas_;
    return resta;
}

void TentativasLogin::Falha(Registro& r, Relogio::time_point agora) {
    while (!r.falhas.empty() && agora - r.falhas.front() > janela_) r.falhas.pop_front();
    r.falhas.push_back(agora);
    if (r.falhas.size() > maxFalhas_) r.falhas.pop_front();
    if (r.falhas.size() < maxFalhas_) {
        r.excesso = 0;
        return;
    }
    // the fifth failure within the window starts a delay of 5 s, then 10, 20, … up to a minute
    auto espera = std::min<std::chrono::seconds>(kEsperaMaxima, std::chrono::seconds(5LL << std::min(r.excesso, 4)));
    r.bloqueadoAte = agora + espera;
    ++r.excesso;
}

void TentativasLogin::Falhou(const std::string& login, const std::string& ip) {
    const auto agora = Relogio::now();
    std::lock_guard t(mutex_);
    if (porChave_.size() > kMaxRegistros) Limpar(agora);
    Falha(porChave_[ChavePar(login, ip)], agora);
    Falha(porChave_[ChaveEndereco(ip)], agora);
}

void TentativasLogin::Acertou(const std::string& login, const std::string& ip) {
    std::lock_guard t(mutex_);
    porChave_.erase(ChavePar(login, ip));
}

void TentativasLogin::Limpar(Relogio::time_point agora) {
    for (auto it = porChave_.begin(); it != porChave_.end();) {
        bool velho = it->second.bloqueadoAte <= agora && (it->second.falhas.empty() || agora - it->second.falhas.back() > janela_);
        it = velho ? porChave_.erase(it) : std::next(it);
    }
    // a flood of distinct names within the window: forget the oldest state rather than grow
    if (porChave_.size() > kMaxRegistros) porChave_.clear();
}

}  // namespace orvalis
