#include "servidor/rpc/tentativas_login.hpp"

#include "common/banco.hpp"
#include "common/log.hpp"
#include "dominio/falhas_login.hpp"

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

// One more failure of a key at `agora`: the fifth failure within the window starts a delay of
// 5 s, then 10, 20, … up to a minute. The same rule counts this instance's failures as they come
// and replays the shared ones read back from the database, so both agree.
template <class Ponto>
void ContarFalha(std::deque<Ponto>& falhas, Ponto& bloqueadoAte, int& excesso, Ponto agora, size_t maxFalhas,
                 std::chrono::seconds janela) {
    while (!falhas.empty() && agora - falhas.front() > janela) falhas.pop_front();
    falhas.push_back(agora);
    if (falhas.size() > maxFalhas) falhas.pop_front();
    if (falhas.size() < maxFalhas) {
        excesso = 0;
        return;
    }
    bloqueadoAte = agora + std::min<std::chrono::seconds>(kEsperaMaxima, std::chrono::seconds(5LL << std::min(excesso, 4)));
    ++excesso;
}

int64_t AgoraMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}  // namespace

TentativasLogin::Relogio::time_point TentativasLogin::BloqueioCompartilhado(const std::string& login, const std::string& ip,
                                                                            bool doPar) {
    // The delay a failure starts depends on at most the `maxFalhas` failures of its window and on
    // how many full windows ran in a row before it, which stops mattering past four: the latest
    // maxFalhas + 4 failures give the same delay as the whole history.
    using Sistema = std::chrono::system_clock;
    const auto momentos = FalhasLogin(*banco_, ip, doPar ? std::optional<std::string>(login) : std::nullopt, maxFalhas_ + 4);
    std::deque<Sistema::time_point> falhas;
    Sistema::time_point bloqueadoAte{};
    int excesso = 0;
    for (int64_t ms : momentos)
        ContarFalha(falhas, bloqueadoAte, excesso, Sistema::time_point(std::chrono::milliseconds(ms)), maxFalhas_, janela_);
    const auto agoraSistema = Sistema::now();
    if (bloqueadoAte <= agoraSistema) return {};
    return Relogio::now() + std::chrono::duration_cast<Relogio::duration>(bloqueadoAte - agoraSistema);
}

void TentativasLogin::AvisarErroBanco(const std::exception& e) {
    // this instance's own back-off goes on; the outage is logged once until the database answers again
    if (!erroBancoAvisado_.exchange(true)) SalvarLog(std::string("Erro [TentativasLogin]: ") + MensagemSemValores(e));
}

long long TentativasLogin::Espera(const std::string& login, const std::string& ip, bool& registrar) {
    registrar = false;
    const std::string chaves[] = {ChavePar(login, ip), ChaveEndereco(ip)};
    auto agora = Relogio::now();
    auto retido = [&] {
        for (const std::string& chave : chaves)
            if (auto it = porChave_.find(chave); it != porChave_.end() && it->second.bloqueadoAte > agora) return true;
        return false;
    };
    bool jaRetido;
    {
        std::lock_guard t(mutex_);
        jaRetido = retido();
    }
    if (!jaRetido && banco_) {
        // not held by what this instance counted: the other instances' failures may hold it
        Relogio::time_point ate[2]{};
        try {
            ate[0] = BloqueioCompartilhado(login, ip, true);
            ate[1] = BloqueioCompartilhado(login, ip, false);
            erroBancoAvisado_ = false;
        } catch (const std::exception& e) {
            AvisarErroBanco(e);
        }
        agora = Relogio::now();
        std::lock_guard t(mutex_);
        for (int i = 0; i < 2; ++i)
            if (ate[i] > agora) {
                if (porChave_.size() > kMaxRegistros) Limpar(agora);
                // remembered: the next tries within the delay are refused without a query
                Registro& r = porChave_[chaves[i]];
                r.bloqueadoAte = std::max(r.bloqueadoAte, ate[i]);
            }
    }
    std::lock_guard t(mutex_);
    long long resta = 0;
    for (const std::string& chave : chaves) {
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

void TentativasLogin::Falhou(const std::string& login, const std::string& ip) {
    const auto agora = Relogio::now();
    {
        std::lock_guard t(mutex_);
        if (porChave_.size() > kMaxRegistros) Limpar(agora);
        for (const std::string& chave : {ChavePar(login, ip), ChaveEndereco(ip)}) {
            Registro& r = porChave_[chave];
            ContarFalha(r.falhas, r.bloqueadoAte, r.excesso, agora, maxFalhas_, janela_);
        }
    }
    if (!banco_) return;
    try {
        RegistrarFalhaLogin(*banco_, login, ip, AgoraMs());
        erroBancoAvisado_ = false;
    } catch (const std::exception& e) {
        AvisarErroBanco(e);
    }
}

void TentativasLogin::Acertou(const std::string& login, const std::string& ip) {
    {
        std::lock_guard t(mutex_);
        porChave_.erase(ChavePar(login, ip));
    }
    if (!banco_) return;
    try {
        EsquecerFalhasLogin(*banco_, login, ip);
    } catch (const std::exception& e) {
        AvisarErroBanco(e);
    }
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
