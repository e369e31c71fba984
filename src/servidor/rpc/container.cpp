#include "servidor/rpc/container.hpp"

#include "common/texto.hpp"
#include "dominio/chaves.hpp"

#include <boost/uuid/uuid_generators.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace orvalis {

std::atomic<bool> ServidorParando{false};

std::string NovoGuid() {
    thread_local boost::uuids::random_generator gerador;
    return Maiusculas(boost::uuids::to_string(gerador()));
}

void TServerContainer1::RegistrarChaveManutencao(const std::string& chave) {
    std::lock_guard t(mutex_);
    chavesManutencao_.insert(chave);
}

bool TServerContainer1::EhChaveManutencao(const std::string& chave) const {
    std::lock_guard t(mutex_);
    return chavesManutencao_.count(chave) > 0;
}

void TServerContainer1::EsquecerChaves() {
    std::lock_guard t(mutex_);
    lembradas_.clear();
}

Identidade TServerContainer1::ResolverChave(const std::string& chave) {
    Identidade id;
    if (chave.empty()) return id;
    if (EhChaveManutencao(chave)) {
        id.tipo = Identidade::Tipo::Manutencao;
        id.idUsuario = -1;
        id.administrador = true;
        return id;
    }
    const auto agora = std::chrono::steady_clock::now();
    if (config_.cacheChavesMs > 0) {
        std::lock_guard t(mutex_);
        auto it = lembradas_.find(chave);
        if (it != lembradas_.end() && it->second.validade > agora) return it->second.identidade;
    }
    id = IdentidadeDaChave(BancoSistema(), chave);
    if (config_.cacheChavesMs > 0 && id.Valida()) {
        std::lock_guard t(mutex_);
        if (lembradas_.size() > 100000) lembradas_.clear();
        lembradas_[chave] = {id, agora + std::chrono::milliseconds(config_.cacheChavesMs)};
    }
    return id;
}

int TServerContainer1::DonoDaConcessao(int idGrant) { return orvalis::DonoDaConcessao(BancoSistema(), idGrant); }

}  // namespace orvalis
