/*
 * Runs ApagarChavesVencidas on a thread of its own, waits out the period on a condition variable
 * and repeats until the destructor raises parar_ and joins.
 */
#include "servidor/host/limpeza_chaves.hpp"

#include "common/log.hpp"
#include "common/texto.hpp"

namespace orvalis {

LimpezaChaves::LimpezaChaves(PoolBanco& banco, ValidadeChaves validade, std::chrono::milliseconds periodo)
    : banco_(banco), validade_(validade), periodo_(periodo), thread_([this] { Rodar(); }) {}

LimpezaChaves::~LimpezaChaves() {
    {
        std::lock_guard t(mutex_);
        parar_ = true;
    }
    sinal_.notify_all();
    thread_.join();
}

void LimpezaChaves::Rodar() {
    std::unique_lock t(mutex_);
    while (!parar_) {
        // The removal runs unlocked, so the destructor can set parar_ meanwhile; the loop sees it
        // without waiting another period.
        t.unlock();
        try {
            if (long long n = ApagarChavesVencidas(banco_, validade_); n > 0)
                SalvarLog(Formatar("Chaves de sessão vencidas removidas: %lld", n));
        } catch (const std::exception& e) {
            SalvarLog(std::string("Erro [LimpezaChaves]: ") + MensagemSemValores(e));
        }
        t.lock();
        sinal_.wait_for(t, periodo_, [this] { return parar_; });
    }
}

}  // namespace orvalis
