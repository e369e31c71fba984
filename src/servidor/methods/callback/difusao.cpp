/*
 * Runs two background threads that send messages to the callback listeners: one repeats a fixed
 * keep-alive, the other adds up alarm totals from the management servers and sends each listener
 * the rows its identity may see. The constructor starts both, and both pause between rounds in
 * Intervalo. The totals round reads the server list from the system database, queries one server
 * after another into a single table, then broadcasts it. The stop flag, mutex and condition
 * variable are shared by both threads; Parar sets the flag, wakes the sleepers and joins them, so
 * the object must outlive neither its container nor a running round.
 */
#include "servidor/methods/callback/difusao.hpp"

#include "common/banco.hpp"
#include "common/log.hpp"
#include "common/texto.hpp"
#include "servidor/callback/canais.hpp"
#include "servidor/callback/mensagem.hpp"
#include "servidor/methods/acesso/acesso.hpp"
#include "servidor/methods/xnm/conexao_xnm.hpp"
#include "servidor/rpc/container.hpp"
#include "sql/anm2000.hpp"
#include "sql/sistema.hpp"
#include "sql/unm2000.hpp"

#include <optional>
#include <set>
#include <utility>

namespace orvalis {

namespace {

// The rows of the totals that `quem` may see: those of the OLTs the access model shows him
// (visiveis/olts.sql), matched by management server and the management system's OLT id.
Tabela TotaisVisiveis(PoolBanco& banco, const Tabela& totais, const Identidade& quem) {
    // Server and OLT id are kept as a pair because both must match: a caller who sees only server
    // 1, OLT 7 does not get the row of server 2, OLT 7.
    std::set<std::pair<long long, long long>> visiveis;
    {
        auto s = banco.ObterLeitura();
        Tabela t = Consultar(*s, ComOltsVisiveis(sql::sistema::visiveis::olts_xnm), ParametrosOltsVisiveis(quem));
        // A row without either id cannot be matched to a totals row, so it is skipped instead of
        // being read as some number.
        for (size_t l = 0; l < t.Linhas(); ++l)
            if (!t.Nulo(l, "ID_SERVIDOR") && !t.Nulo(l, "ANM2K_OLT_ID"))
                visiveis.emplace(t.Inteiro(l, "ID_SERVIDOR"), t.Inteiro(l, "ANM2K_OLT_ID"));
    }
    return totais.Filtrar([&](const Tabela& t, size_t l) {
        return visiveis.count({t.Inteiro(l, "idservidor"), t.Inteiro(l, "idolt")}) > 0;
    });
}

}  // namespace

// The threads start in the body, not in the initializer list, so the flag, mutex and condition
// variable they use already exist.
CanaisDifusao::CanaisDifusao(TServerContainer1& container) : container_(container) {
    alarmes_ = std::thread([this] { CallBackTotalAlarmes(); });
    keepAlive_ = std::thread([this] { CallBackKeepAlive(); });
}

// Can be called more than once, and the destructor calls it again: a thread already joined is no
// longer joinable and is passed over.
void CanaisDifusao::Parar() {
    {
        // The flag changes under the mutex that Intervalo waits with. Otherwise the notification
        // could fall between a waiter's test of the flag and its sleep, and be lost.
        std::lock_guard t(mutex_);
        parar_ = true;
    }
    cv_.notify_all();
    if (alarmes_.joinable()) alarmes_.join();
    if (keepAlive_.joinable()) keepAlive_.join();
}

bool CanaisDifusao::Parando() const { return parar_ || ServidorParando || container_.Callbacks().Parando(); }

bool CanaisDifusao::Intervalo() {
    // Only parar_ is signalled through cv_. The other two stop conditions in Parando are noticed
    // by looking again after each one-second slice, which is why the pause is not one five-second
    // wait.
    for (int i = 0; i < 5; ++i) {
        std::unique_lock t(mutex_);
        cv_.wait_for(t, std::chrono::seconds(1), [this] { return parar_.load(); });
        if (Parando()) return false;
    }
    return true;
}

void CanaisDifusao::CallBackKeepAlive() {
    do {
        // Sends before the first test of the stop, so a listener connected at the start need not
        // wait out a pause.
        container_.Callbacks().Difundir(MensagemCallback("KeepAlive", "", "keep", true));
    } while (!Parando() && Intervalo());
}

void CanaisDifusao::CallBackTotalAlarmes() {
    while (!Parando()) {
        try {
            Tabela totais("tblAlarmesTotais");
            // The order of these columns matters: the rows of each server are copied into them by
            // position, not by name.
            for (const char* c : {"idservidor", "idolt", "alarmgrade", "total"}) totais.AdicionarColuna(c, TipoCampo::Inteiro);
            std::vector<int> servidores;
            {
                auto s = container_.BancoSistema().ObterLeitura();
                Tabela t = Consultar(*s, std::string(sql::sistema::callback::servidores_xnm), {});
                for (size_t l = 0; l < t.Linhas(); ++l) servidores.push_back(int(t.Inteiro(l, "ID")));
            }
            // Tells a server that answered with no alarms from a round where no server answered.
            // The first still sends a table, perhaps empty; the second sends nothing, so a lost
            // connection does not look like zero alarms.
            bool algum = false;
            for (int id : servidores) {
                if (Parando()) return;
                ConexaoXNM xnm;  // fresh each cycle: a server that went away is found at once
                std::string erro;
                std::optional<DestinoXNM> destino;
                try {
                    // the lease goes back before the management database is reached: a silent
                    // server must not keep a system connection from the users' calls
                    auto s = container_.BancoSistema().ObterLeitura();
                    destino = LerDestinoXNM(*s, container_.Config(), id, erro);
                } catch (const std::exception& e) {
                    erro = "Erro ao conectar banco de dados XNM";
                    SalvarLog(std::string("Erro [ConectaBancoXNM]: ") + MensagemErro(e));
                }
                if (!destino || !xnm.Conectar(*destino, erro)) {
                    SalvarLog("Erro callback alarmes 001: " + erro);
                    // One unreachable server costs only its own rows; the round goes on with the
                    // others.
                    continue;
                }
                try {
                    std::string sql = MontarSql(DuasFormas(sql::anm2000::alarmes_totais, sql::unm2000::alarmes_totais), xnm.Tipo(),
                                                {{"idxnm", MacroSql::Numero(id)}});
                    Tabela t = Consultar(xnm.Sessao(), sql, {}, "totais");
                    for (size_t l = 0; l < t.Linhas(); ++l) {
                        size_t n = totais.Adicionar();
                        for (size_t c = 0; c < 4 && c < t.Colunas().size(); ++c) {
                            long long v = 0;
                            // A value that is not a whole number counts as 0, so one odd cell does
                            // not lose the server's other rows.
                            if (!ParaInteiro(ValorComoTexto(t.Obter(l, c)), v)) v = 0;
                            totais.Definir(n, c, int32_t(v));
                        }
                    }
                    algum = true;
                } catch (const std::exception& e) {
                    SalvarLog("Callback Alarmes 002: " + MensagemErro(e));
                }
            }
            if (algum) {
                const CodePage cp(container_.Config().codePage);
                auto mensagem = [&](const Tabela& t) {
                    return MensagemCallback("AlarmesTotais", "", "TabelaAlarmes", true, TextoHex(TabelaJSON(t), cp));
                };
                // each listener gets the servers and OLTs its key may see, administrators all
                container_.Callbacks().DifundirPor([&](const Identidade& quem) -> std::optional<boost::json::object> {
                    if (quem.administrador) return mensagem(totais);
                    try {
                        return mensagem(TotaisVisiveis(container_.BancoSistema(), totais, quem));
                    } catch (const std::exception& e) {
                        SalvarLog("Callback Alarmes 003: " + MensagemSemValores(e));
                        // When the visible OLTs cannot be read, the answer is no message at all,
                        // never the unfiltered totals.
                        return std::nullopt;
                    }
                });
            }
        } catch (const std::exception& e) {
            SalvarLog(std::string("Exception CTA: ") + MensagemSemValores(e));
        }
        // Reached after a failed round too, so a database that is down is tried again after the
        // pause and not in a tight loop.
        if (!Intervalo()) return;
    }
}

}  // namespace orvalis
