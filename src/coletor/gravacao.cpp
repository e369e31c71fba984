#include "coletor/gravacao.hpp"

#include "sql/sistema.hpp"
#include "common/banco.hpp"

#include <soci/soci.h>

#include <algorithm>
#include <set>

namespace orvalis {

std::vector<OltColeta> ListarOltsColeta(soci::session& sessao) {
    Tabela t;
    LeituraCurta(sessao, [&] { t = Consultar(sessao, sql::sistema::coletor::lista_olts); });
    std::vector<OltColeta> olts;
    std::set<std::string> vistos;
    for (size_t i = 0; i < t.Linhas(); ++i) {
        OltColeta o{t.Texto(i, "IP"), t.Texto(i, "COMMUNITY"), t.Texto(i, "NomeOLT")};
        if (o.ip.empty() || !vistos.insert(o.ip).second) continue;
        olts.push_back(std::move(o));
    }
    return olts;
}

std::string OutroColetor(soci::session& sessao, const std::string& marca) {
    std::string outro;
    LeituraCurta(sessao, [&] {
        if (sessao.get_backend_name() == "firebird") {
            Consultar(sessao, sql::sistema::coletor::marcar_firebird, {marca});
            Tabela t = Consultar(sessao, sql::sistema::coletor::anteriores_firebird);
            if (t.Linhas() > 0) outro = t.Texto(0, "MARCA");
            return;
        }
        Tabela t = Consultar(sessao, sql::sistema::coletor::travar_mysql);
        if (t.Linhas() > 0 && t.Inteiro(0, "OBTIDA") == 1) return;
        // a connection of another user is not listed: the lock still says someone holds it
        t = Consultar(sessao, sql::sistema::coletor::dono_trava_mysql);
        outro = "conexão " + (t.Linhas() > 0 ? t.Texto(0, "DONO") : std::string("desconhecida"));
    });
    return outro;
}

SubstituicaoOnus::SubstituicaoOnus(soci::session& sessao, std::string ip, std::function<void()> antesApagar,
                                   std::function<void()> depoisApagar)
    : sessao_(sessao), ip_(std::move(ip)), antesApagar_(std::move(antesApagar)), depoisApagar_(std::move(depoisApagar)) {}

void SubstituicaoOnus::Apagar() {
    if (antesApagar_) antesApagar_();
    transacao_ = std::make_unique<soci::transaction>(sessao_);
    sessao_ << sql::sistema::coletor::apagar_onus, soci::use(ip_, "ip");
    if (depoisApagar_) depoisApagar_();
}

bool SubstituicaoOnus::Inserir(const std::vector<OnuColetada>& onus, const std::atomic<bool>& parar) {
    // Rows go in batches bound as arrays: one call into the database per batch, and the stop
    // flag is read before each (a batch takes well under a second).
    constexpr size_t kLote = 250;
    Colunas& c = colunas_;
    for (size_t inicio = 0; inicio < onus.size(); inicio += kLote) {
        if (parar.load()) return false;
        if (!transacao_) Apagar();
        const size_t fim = std::min(onus.size(), inicio + kLote);
        for (auto* v : {&c.ips, &c.oids, &c.seriais, &c.svs, &c.hvFulls, &c.hvs}) v->clear();
        c.onlines.clear();
        c.sinais.clear();
        for (size_t i = inicio; i < fim; ++i) {
            const OnuColetada& o = onus[i];
            c.ips.push_back(ip_);
            c.oids.push_back(o.oid);
            c.seriais.push_back(o.serial);
            c.svs.push_back(o.sv);
            c.hvFulls.push_back(o.hvFull);
            c.hvs.push_back(o.hv);
            c.onlines.push_back(o.online);
            c.sinais.push_back(o.sinal);
        }
        if (!insercao_)
            insercao_ = std::make_unique<soci::statement>(
                (sessao_.prepare << sql::sistema::coletor::inserir_onu, soci::use(c.ips, "ip"), soci::use(c.oids, "oid"),
                 soci::use(c.seriais, "serial"), soci::use(c.svs, "sv"), soci::use(c.hvFulls, "hvfull"),
                 soci::use(c.hvs, "hv"), soci::use(c.onlines, "online"), soci::use(c.sinais, "sinal")));
        insercao_->execute(true);
        for (size_t i = inicio; i < fim; ++i) ++(onus[i].online == 1 ? resultado_.onlines : resultado_.offlines);
        resultado_.registros += fim - inicio;
    }
    return true;
}

void SubstituicaoOnus::Concluir(const std::function<void(const ResultadoGravacao&)>& antesCommit) {
    if (!transacao_) Apagar();
    if (antesCommit) antesCommit(resultado_);
    try {
        transacao_->commit();
    } catch (const std::exception& e) {
        throw ErroCommit(e.what());
    }
}

}  // namespace orvalis
