/*
 * Calls a given removal function on a dedicated thread, logs the count or the error, and sleeps
 * for the period; the destructor sets a flag, wakes the thread and joins it.
 */
#include "servidor/host/limpeza_periodica.hpp"

#include "common/banco.hpp"
#include "common/log.hpp"
#include "common/texto.hpp"

namespace orvalis {

LimpezaPeriodica::LimpezaPeriodica(std::string nome, std::string mensagem, std::function<long long()> apagar,
                                   std::chrono::milliseconds periodo)
    : nome_(std::move(nome)), mensagem_(std::move(mensagem)), apagar_(std::move(apagar)), periodo_(periodo),
      thread_([this] { Rodar(); }) {}

LimpezaPeriodica::~LimpezaPeriodica() {
    {
        std::lock_guard t(mutex_);
        parar_ = true;
    }
    sinal_.notify_all();
    thread_.join();
}

void LimpezaPeriodica::Rodar() {
    std::unique_lock t(mutex_);
    while (!parar_) {
        t.unlock();
        try {
            if (long long n = apagar_(); n > 0) SalvarLog(mensagem_ + std::to_string(n));
        } catch (const std::exception& e) {
            // Catching here keeps the thread alive: an exception leaving Rodar would end the
            // process, whereas now the next period tries again.
            SalvarLog("Erro [" + nome_ + "]: " + MensagemSemValores(e));
        }
        t.lock();
        sinal_.wait_for(t, periodo_, [this] { return parar_; });
    }
}

}  // namespace orvalis
