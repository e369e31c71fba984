#include "coletor/gravacao.hpp"

#include "sql/sistema.hpp"
#include "common/banco.hpp"
#include "common/log.hpp"

#include <soci/soci.h>

#include <algorithm>
#include <type_traits>
#include <set>
#include <variant>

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

ConcessoesOlts::ConcessoesOlts(std::unique_ptr<soci::session> sessao, std::string dono, std::chrono::seconds duracao)
    : sessao_(std::move(sessao)), dono_(std::move(dono)), duracao_(duracao) {}

template <typename F>
auto ConcessoesOlts::Transacao(F&& f) -> decltype(f()) {
    std::lock_guard trava(mutex_);
    // a connection the database no longer answers on (a restart, a network failure) is opened
    // again here: the leases must not wait for the next run to be renewed
    if (!sessao_->is_connected()) Reabrir(*sessao_);
    // MySQL: read committed, so that two collectors inserting the first lease of one OLT meet on
    // its key (one waits, then finds the other's row) instead of deadlocking on the gap locks of
    // repeatable read. (On Firebird a concurrent change makes the statement fail at once, which
    // Tomar reads as the other collector's win.)
    if (sessao_->get_backend_name() == "mysql") *sessao_ << "set transaction isolation level read committed";
    sessao_->begin();
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            sessao_->commit();
        } else {
            auto r = f();
            sessao_->commit();
            return r;
        }
    } catch (...) {
        try {
            sessao_->rollback();
        } catch (...) {
        }
        throw;
    }
}

DataHora ConcessoesOlts::Agora() {
    // The database's clock, not this machine's: collectors on other machines compare the same
    // times. (An embedded Firebird database is opened by processes of one machine only, whose
    // clock is then the database's.)
    const Tabela t = Consultar(*sessao_, sessao_->get_backend_name() == "firebird" ? sql::sistema::coletor::agora_firebird
                                                                                  : sql::sistema::coletor::agora_mysql);
    if (t.Linhas() == 1)
        if (auto v = ConverterValor(t.Obter(0, "AGORA"), TipoCampo::DataHora); v && std::holds_alternative<DataHora>(*v))
            return std::get<DataHora>(*v);
    throw std::runtime_error("o banco de dados não informou a hora");
}

DataHora ConcessoesOlts::Expira(const DataHora& agora) const {
    return DataHora{agora.dias + double(duracao_.count()) / 86400.0};
}

void ConcessoesOlts::Conferir() {
    Transacao([&] {
        Consultar(*sessao_, sql::sistema::coletor::concessoes_minhas, {dono_});
        Consultar(*sessao_, sql::sistema::coletor::ativos_contar, {Agora()});
    });
}

void ConcessoesOlts::AtualizarPresenca(const DataHora& expira) {
    // only this collector writes its own presence: no other one races for the row
    Executar(*sessao_, sql::sistema::coletor::ativo_atualizar, {expira, dono_});
    if (Consultar(*sessao_, sql::sistema::coletor::ativo_existe, {dono_}).Linhas() == 0)
        Executar(*sessao_, sql::sistema::coletor::ativo_inserir, {dono_, expira});
}

void ConcessoesOlts::RenovarPresenca() {
    // A presence that expired (a renewal late on a loaded machine) may be removed by another
    // collector's tidying at this very moment: Firebird then refuses this update as a concurrent
    // one once that removal commits. The next try finds no row and writes it again.
    try {
        Transacao([&] { AtualizarPresenca(Expira(Agora())); });
    } catch (const std::exception&) {
        Transacao([&] { AtualizarPresenca(Expira(Agora())); });
    }
}

ConcessoesOlts::Situacao ConcessoesOlts::Anunciar() {
    RenovarPresenca();
    // Each in a transaction of its own: an expired lease of this collector that another one is
    // taking, or an old presence that another collector is removing at the same time, makes that
    // statement fail on Firebird (a concurrent update), and neither must cost this run its start.
    try {
        Transacao([&] { Executar(*sessao_, sql::sistema::coletor::concessoes_renovar, {Expira(Agora()), dono_}); });
    } catch (const std::exception&) {
        // Tomar renews each lease again before its OLT is walked
    }
    try {
        Transacao([&] { Executar(*sessao_, sql::sistema::coletor::ativos_expirados_apagar, {Agora()}); });
    } catch (const std::exception&) {
        // only tidying: an expired presence is not counted anyway
    }
    return Transacao([&] {
        Situacao s;
        const Tabela n = Consultar(*sessao_, sql::sistema::coletor::ativos_contar, {Agora()});
        s.coletores = std::max<long long>(1, n.Linhas() ? n.Inteiro(0, "N") : 1);
        const Tabela t = Consultar(*sessao_, sql::sistema::coletor::concessoes_minhas, {dono_});
        for (size_t i = 0; i < t.Linhas(); ++i) s.minhas.insert(t.Texto(i, "IP_OLT"));
        return s;
    });
}

bool ConcessoesOlts::Tomar(const std::string& ip) {
    try {
        return Transacao([&] {
            const DataHora agora = Agora();
            Executar(*sessao_, sql::sistema::coletor::concessao_tomar, {dono_, Expira(agora), ip, dono_, agora});
            if (const Tabela t = Consultar(*sessao_, sql::sistema::coletor::concessao_dono, {ip}); t.Linhas() > 0)
                return t.Texto(0, "DONO") == dono_;
            // no row yet: the first lease of this OLT (the primary key refuses a second insert)
            Executar(*sessao_, sql::sistema::coletor::concessao_inserir, {ip, dono_, Expira(agora)});
            return true;
        });
    } catch (const std::exception&) {
        // Another collector changed the row meanwhile (Firebird refuses the concurrent update) or
        // inserted it first (the key refuses ours): the OLT is its. A failure with no row there
        // is not such a race, and is raised.
        bool outro = false;
        try {
            outro = Transacao([&] { return Consultar(*sessao_, sql::sistema::coletor::concessao_dono, {ip}).Linhas() > 0; });
        } catch (const std::exception&) {
        }
        if (outro) return false;
        throw;
    }
}

bool ConcessoesOlts::Renovar(const std::string& ip) {
    return Transacao([&] {
        Executar(*sessao_, sql::sistema::coletor::concessao_renovar, {Expira(Agora()), ip, dono_});
        const Tabela t = Consultar(*sessao_, sql::sistema::coletor::concessao_dono, {ip});
        return t.Linhas() > 0 && t.Texto(0, "DONO") == dono_;
    });
}

void ConcessoesOlts::RenovarTodas() {
    RenovarPresenca();  // apart: a failure of the leases below keeps it
    Transacao([&] { Executar(*sessao_, sql::sistema::coletor::concessoes_renovar, {Expira(Agora()), dono_}); });
}

void ConcessoesOlts::Liberar(const std::string& ip) {
    Transacao([&] { Executar(*sessao_, sql::sistema::coletor::concessao_liberar, {ip, dono_}); });
}

void ConcessoesOlts::LiberarTodas() {
    Transacao([&] {
        Executar(*sessao_, sql::sistema::coletor::concessoes_liberar, {dono_});
        Executar(*sessao_, sql::sistema::coletor::ativo_remover, {dono_});
    });
}

SubstituicaoOnus::SubstituicaoOnus(soci::session& sessao, std::string ip, std::function<void()> antesApagar,
                                   std::function<void()> depoisApagar)
    : sessao_(sessao), ip_(std::move(ip)), antesApagar_(std::move(antesApagar)), depoisApagar_(std::move(depoisApagar)) {}

void SubstituicaoOnus::Colunas::Limpar() {
    for (auto* v : {&ips, &oids, &seriais, &svs, &hvFulls, &hvs}) v->clear();
    onlines.clear();
    sinais.clear();
}

void SubstituicaoOnus::Colunas::Adicionar(const std::string& ip, const OnuColetada& o) {
    ips.push_back(ip);
    oids.push_back(o.oid);
    seriais.push_back(o.serial);
    svs.push_back(o.sv);
    hvFulls.push_back(o.hvFull);
    hvs.push_back(o.hv);
    onlines.push_back(o.online);
    sinais.push_back(o.sinal);
}

void SubstituicaoOnus::Abrir() {
    if (antesApagar_) antesApagar_();
    transacao_ = std::make_unique<soci::transaction>(sessao_);
    const Tabela t = Consultar(sessao_, sql::sistema::coletor::linhas_olt, {ip_});
    antigas_.emplace();
    for (size_t i = 0; i < t.Linhas(); ++i) {
        Antiga a;
        a.valores = {t.Texto(i, "OID"), t.Texto(i, "SERIAL"), t.Texto(i, "SV"), t.Texto(i, "HVFULL"), t.Texto(i, "HV"),
                     int(t.Inteiro(i, "ONLINE")), 0};
        a.completa = true;
        for (const char* c : {"OID", "SERIAL", "SV", "HVFULL", "HV", "ONLINE", "SINAL"}) a.completa = a.completa && !t.Nulo(i, c);
        if (a.completa) {
            const auto sinal = ConverterValor(t.Obter(i, "SINAL"), TipoCampo::Real);
            if (sinal && std::holds_alternative<double>(*sinal)) a.valores.sinal = std::get<double>(*sinal);
            else a.completa = false;
        }
        if (!antigas_->emplace(a.valores.oid, std::move(a)).second) {
            // one ONU twice: these rows cannot be matched one to one, so they are replaced whole
            antigas_.reset();
            sessao_ << sql::sistema::coletor::apagar_onus, soci::use(ip_, "ip");
            break;
        }
    }
    if (depoisApagar_) depoisApagar_();
}

void SubstituicaoOnus::Gravar(std::unique_ptr<soci::statement>& comando, const std::string& sql, Colunas& c, bool valores) {
    if (c.ips.empty()) return;
    if (!comando) {
        comando = std::make_unique<soci::statement>(sessao_);
        comando->exchange(soci::use(c.ips, "ip"));
        comando->exchange(soci::use(c.oids, "oid"));
        if (valores) {
            comando->exchange(soci::use(c.seriais, "serial"));
            comando->exchange(soci::use(c.svs, "sv"));
            comando->exchange(soci::use(c.hvFulls, "hvfull"));
            comando->exchange(soci::use(c.hvs, "hv"));
            comando->exchange(soci::use(c.onlines, "online"));
            comando->exchange(soci::use(c.sinais, "sinal"));
        }
        comando->alloc();
        comando->prepare(sql);
        comando->define_and_bind();
    }
    comando->execute(true);
}

bool SubstituicaoOnus::Inserir(const std::vector<OnuColetada>& onus, const std::atomic<bool>& parar) {
    // Rows go in batches bound as arrays: one call into the database per batch and kind, and the
    // stop flag is read before each (a batch takes well under a second).
    constexpr size_t kLote = 250;
    for (size_t inicio = 0; inicio < onus.size(); inicio += kLote) {
        if (parar.load()) return false;
        if (!transacao_) Abrir();
        const size_t fim = std::min(onus.size(), inicio + kLote);
        novas_.Limpar();
        alteradas_.Limpar();
        for (size_t i = inicio; i < fim; ++i) {
            const OnuColetada& o = onus[i];
            ++(o.online == 1 ? resultado_.onlines : resultado_.offlines);
            if (!antigas_) {
                novas_.Adicionar(ip_, o);
                continue;
            }
            auto [it, nova] = antigas_->try_emplace(o.oid, Antiga{o, true, true});
            if (nova) {
                novas_.Adicionar(ip_, o);
                continue;
            }
            Antiga& a = it->second;
            const OnuColetada& v = a.valores;
            const bool igual = a.completa && v.serial == o.serial && v.sv == o.sv && v.hvFull == o.hvFull && v.hv == o.hv &&
                               v.online == o.online && v.sinal == o.sinal;
            if (!igual) alteradas_.Adicionar(ip_, o);
            a.valores = o;
            a.completa = true;
            a.vista = true;
        }
        Gravar(insercao_, sql::sistema::coletor::inserir_onu, novas_, true);
        Gravar(atualizacao_, sql::sistema::coletor::atualizar_onu, alteradas_, true);
        resultado_.registros += fim - inicio;
    }
    return true;
}

void SubstituicaoOnus::RegistrarColeta() {
    const DataHora agora = DataHora::Agora();
    const int total = int(resultado_.registros), onlines = int(resultado_.onlines), offlines = int(resultado_.offlines);
    try {
        // updated in place, as the rows are: one record per OLT, inserted by its first collection
        // (values are bound in the order the statement names them)
        if (Executar(sessao_, sql::sistema::coletor::coleta_atualizar, {agora, total, onlines, offlines, ip_}) == 0)
            Executar(sessao_, sql::sistema::coletor::coleta_registrar, {ip_, agora, total, onlines, offlines});
    } catch (const std::exception& e) {
        // a MySQL database made before the table existed: the rows still go in, without the time
        SalvarLog(std::string("Erro ao registrar a hora da coleta: ") + MensagemSemValores(e));
    }
}

void SubstituicaoOnus::Concluir(const std::function<void(const ResultadoGravacao&)>& antesCommit) {
    if (!transacao_) Abrir();
    if (antigas_) {
        sumidas_.Limpar();
        for (const auto& [oid, a] : *antigas_)
            if (!a.vista) sumidas_.Adicionar(ip_, a.valores);
        Gravar(remocao_, sql::sistema::coletor::apagar_onu, sumidas_, false);
    }
    RegistrarColeta();
    if (antesCommit) antesCommit(resultado_);
    try {
        transacao_->commit();
    } catch (const std::exception& e) {
        throw ErroCommit(e.what());
    }
}

}  // namespace orvalis
