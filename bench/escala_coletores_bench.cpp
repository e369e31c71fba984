// The collector at a provider's scale on one machine: one net-snmp agent answering on a loopback
// address per OLT (every OLT serves the same ONU table), the OLTs assigned in a system database on
// a private Firebird server, and 1, 2 and 4 `coletor` processes sharing them through their leases.
// For each number of collectors, on a database of its own:
//  - the first cycle, from an empty table (every ONU row is inserted);
//  - then a few cycles in the running state (the agent's values do not change, so a collector
//    rewrites only each OLT's collection record, and its leases);
//  - then, the collectors stopped and every ONU row changed in the database, the cycle of new
//    collectors that rewrite every row (as when every ONU's values changed on its OLT);
// and for each: the time until every OLT was collected once (from snmp_coletas DATA), the span
// in which those collections were committed, the rows written and transactions per second (the
// server's own counts, MON$TABLE_STATS and MON$NEXT_TRANSACTION), the database's size and the processor used by the agent, the server
// and the collectors (with their walk processes). The one-collector run is the reference of the
// others' speed-up.
//
// Scale by environment: ESCALA_OLTS (500), ESCALA_ONUS (200 per OLT), ESCALA_COLETORES ("1,2,4"),
// ESCALA_CICLOS (3 running cycles), ESCALA_AGENTES (1 snmpd; more split the addresses between
// them), ESCALA_OLTS_EM_PARALELO (the collector's [coletor] olts_em_paralelo, 4),
// ESCALA_LIMITE_S (600: the longest wait for one cycle).
#include "common/banco.hpp"
#include "common/script_sql.hpp"
#include "support/firebird_servidor.hpp"
#include "support/olt_snmp.hpp"
#include "support/processo.hpp"
#include "support/raiz_temporaria.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <sstream>
#include <thread>

using namespace orvalis;
using Relogio = std::chrono::steady_clock;

namespace {

int Numero(const char* nome, int padrao) {
    const char* v = std::getenv(nome);
    return v && *v ? std::max(1, std::atoi(v)) : padrao;
}

std::vector<int> Lista(const char* nome, const char* padrao) {
    const char* v = std::getenv(nome);
    std::istringstream partes(v && *v ? v : padrao);
    std::vector<int> r;
    for (std::string p; std::getline(partes, p, ',');)
        if (std::atoi(p.c_str()) > 0) r.push_back(std::atoi(p.c_str()));
    return r;
}

// OLT i (from 0) at 127.0.1.1, 127.0.1.2, … 127.0.1.250, 127.0.2.1, …
std::string EnderecoOlt(int i) { return "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250); }

std::string Carga() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Processor time of a process so far, in seconds; with `filhos`, of its waited-for children too.
double Cpu(pid_t pid, bool filhos = false) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string t((std::istreambuf_iterator<char>(f)), {});
    const size_t fim = t.rfind(')');
    if (fim == std::string::npos) return 0;
    std::istringstream campos(t.substr(fim + 2));
    std::vector<std::string> c;
    for (std::string x; campos >> x;) c.push_back(x);
    if (c.size() < 15) return 0;
    // from field 3 (state): utime is field 14, stime 15, cutime 16, cstime 17
    double ticks = std::stod(c[11]) + std::stod(c[12]) + (filhos ? std::stod(c[13]) + std::stod(c[14]) : 0);
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

struct Instante {
    Relogio::time_point quando;
    long long escritasOnus = 0, escritas = 0;  // rows inserted, updated and deleted, since the database opened
    long long transacao = 0;                   // the database's next transaction number
    double cpuAgentes = 0, cpuServidor = 0, cpuColetores = 0;
};

// One measured cycle: the differences between its two instants, and what the database holds.
struct Ciclo {
    double segundos = 0, intervalo = 0;  // until every OLT was collected once; first to last commit
    long long escritasOnus = 0, escritas = 0, transacoes = 0;
    uintmax_t tamanho = 0;
    double cpuAgentes = 0, cpuServidor = 0, cpuColetores = 0;  // in cores, over the cycle
};

class Escala {
public:
    Escala()
        : olts_(Numero("ESCALA_OLTS", 500)), onus_(Numero("ESCALA_ONUS", 200)), emParalelo_(Numero("ESCALA_OLTS_EM_PARALELO", 4)),
          limite_(std::chrono::seconds(Numero("ESCALA_LIMITE_S", 600))) {
        teste::RaizTemporaria::Compartilhada();  // this process's Firebird client settings
        if (!fb_.Pronto()) Falhar("Firebird server: " + fb_.Erro());
        // the addresses dealt to the agents in turn, all at one port
        const int agentes = std::min(Numero("ESCALA_AGENTES", 1), olts_);
        std::vector<std::vector<std::string>> enderecos(static_cast<size_t>(agentes));
        for (int i = 0; i < olts_; ++i) enderecos[size_t(i % agentes)].push_back(EnderecoOlt(i));
        const std::string tabela = teste::VariaveisOlt(teste::OnusRegulares(onus_), false);
        portaSnmp_ = teste::PortaUdpLivre();
        for (const auto& e : enderecos) {
            agentes_.push_back(std::make_unique<teste::AgenteSnmp>(tabela, e, portaSnmp_));
            if (!agentes_.back()->Vivo()) Falhar("snmpd did not start on " + std::to_string(e.size()) + " addresses");
        }
        std::printf("%d OLTs x %d ONUs: %d snmpd process(es) at UDP port %hu, addresses %s to %s; Firebird server at 127.0.0.1:%hu\n",
                    olts_, onus_, agentes, portaSnmp_, EnderecoOlt(0).c_str(), EnderecoOlt(olts_ - 1).c_str(), fb_.Porta());
    }

    // What one number of collectors measured: the first cycle, the running ones, and the cycle
    // after every row was changed (nothing when a cycle did not end in time).
    struct Resultado {
        std::vector<Ciclo> correntes;
        std::optional<Ciclo> primeiro, alterado;
    };

    // Runs `coletores` collectors on a new database: the first cycle and `ciclos` more; then
    // stops them, changes every ONU row (as if each ONU's values had changed on its OLT) and
    // measures the cycle of new collectors that rewrite them all.
    Resultado Rodar(int coletores, int ciclos) {
        nome_ = "escala-" + std::to_string(coletores) + ".fdb";
        CriarBancoSistema(fb_.Endereco(nome_), teste::ServidorFirebird::kUsuario, fb_.Senha(), EsquemaAtual());
        sessao_ = AbrirSessao("firebird", ConexaoFirebird(fb_.Endereco(nome_), teste::ServidorFirebird::kUsuario, fb_.Senha()));
        LeituraCurta(*sessao_, [&] {
            std::printf("  database %s, forced writes %s\n", nome_.c_str(),
                        Consultar(*sessao_, "select MON$FORCED_WRITES as F from MON$DATABASE").Inteiro(0, "F") ? "on" : "off");
        });
        AtribuirOlts();
        Resultado r;
        Coletores c(*this, coletores);
        r.primeiro = Medir(c);
        for (int k = 0; k < ciclos && r.primeiro; ++k)
            if (auto ciclo = Medir(c)) r.correntes.push_back(*ciclo);
            else break;
        c.Parar();
        if (r.primeiro) {
            Executar(*sessao_, "update onus_snmp_coleta set SV = 'antes'");
            sessao_->commit();
            Coletores novos(*this, coletores);
            r.alterado = Medir(novos);
            novos.Parar();
        }
        sessao_.reset();
        ultimas_.clear();
        return r;
    }

    int Olts() const { return olts_; }
    int Onus() const { return onus_; }

private:
    // The collectors of a run, each in an installation of its own, started at once; the instant
    // they started is the first cycle's start.
    struct Coletores {
        Coletores(Escala& e, int quantos) : escala(e) {
            inicio = e.Agora({});
            for (int c = 0; c < quantos; ++c) {
                raizes.push_back(e.Instalacao());
                processos.push_back(std::make_unique<teste::Processo>((raizes.back()->Raiz() / "bin/coletor").string()));
            }
        }
        // Stops them (SIGTERM, as a service stop) and reports the errors they logged.
        void Parar() {
            size_t erros = 0;
            for (size_t i = 0; i < processos.size(); ++i) {
                if (processos[i]->Parar() != 0) std::printf("  collector %zu did not stop cleanly\n", i + 1);
                const std::string log = raizes[i]->LerArquivo("logs/coletor.log");
                for (size_t p = 0; (p = log.find("Erro", p)) != std::string::npos; ++p) ++erros;
                if (log.find("Erro") != std::string::npos) std::printf("  collector %zu logged:\n%s\n", i + 1, Ultimas(log).c_str());
            }
            if (erros) std::printf("  %zu error line(s) in the collectors' logs\n", erros);
            processos.clear();
        }
        Escala& escala;
        Instante inicio;
        std::vector<std::unique_ptr<teste::RaizTemporaria>> raizes;
        std::vector<std::unique_ptr<teste::Processo>> processos;
    };

    // One cycle: from the end of the last one (or the collectors' start) until every OLT was
    // collected again.
    std::optional<Ciclo> Medir(Coletores& c) {
        const auto desde = Relogio::now();
        std::map<std::string, long long> novas;  // each OLT's first collection in this cycle
        while (novas.size() < size_t(olts_)) {
            for (const auto& [ip, ms] : Coletas())
                if (auto u = ultimas_.find(ip); u == ultimas_.end() || u->second != ms) novas.emplace(ip, ms);
            if (Relogio::now() - desde > limite_) {
                std::printf("  only %zu of %d OLTs collected in %lld s; the collectors' last lines:\n", novas.size(), olts_,
                            static_cast<long long>(limite_.count()));
                for (const auto& raiz : c.raizes) std::printf("%s\n", Ultimas(raiz->LerArquivo("logs/coletor.log")).c_str());
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const Instante depois = Agora(c.processos);
        const Instante& antes = c.inicio;
        Ciclo r;
        r.segundos = std::chrono::duration<double>(depois.quando - antes.quando).count();
        auto [menor, maior] = std::minmax_element(novas.begin(), novas.end(), [](auto& a, auto& b) { return a.second < b.second; });
        r.intervalo = double(maior->second - menor->second) / 1000;
        r.escritasOnus = depois.escritasOnus - antes.escritasOnus;
        r.escritas = depois.escritas - antes.escritas;
        r.transacoes = depois.transacao - antes.transacao;
        r.tamanho = std::filesystem::file_size(fb_.Arquivo(nome_));
        r.cpuAgentes = (depois.cpuAgentes - antes.cpuAgentes) / r.segundos;
        r.cpuServidor = (depois.cpuServidor - antes.cpuServidor) / r.segundos;
        r.cpuColetores = (depois.cpuColetores - antes.cpuColetores) / r.segundos;
        for (const auto& [ip, ms] : novas) ultimas_[ip] = ms;
        c.inicio = depois;
        return r;
    }

    [[noreturn]] static void Falhar(const std::string& porque) {
        std::fprintf(stderr, "%s\n", porque.c_str());
        std::exit(1);
    }

    static std::string Ultimas(const std::string& log) {
        size_t p = log.size();  // the last eight lines
        for (int n = 0; n < 9 && p != std::string::npos && p > 0; ++n) p = log.rfind('\n', p - 1);
        return log.substr(p == std::string::npos ? 0 : p);
    }

    void AtribuirOlts() {
        auto& s = *sessao_;
        Executar(s, "insert into servidores_anm2k (ID, NOME) values (1, 'ANM')");
        Executar(s, "insert into usuarios (ID, NOME, LOGIN, SENHA, ADMINISTRADOR) values (1, 'Operador', 'operador', 'x', 0)");
        for (int i = 0; i < olts_; ++i) {
            Executar(s, "insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_IP2, OLT_COMMUNITY) values (:i, :n, 1, :ip, 'public')",
                     {i + 1, "olt" + std::to_string(10000 + i), EnderecoOlt(i)});
            Executar(s, "insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (:i, 1, :o)", {i + 1, i + 1});
        }
        s.commit();
    }

    // An installation of the collector whose database is this run's on the server.
    std::unique_ptr<teste::RaizTemporaria> Instalacao() const {
        auto r = std::make_unique<teste::RaizTemporaria>();
        r->Instalar(COLETOR_BIN);
        r->Instalar(TRAWLIX_BIN);
        std::ofstream(r->Raiz() / "configs/parametros.ini")
            << "[coletor]\nporta_snmp=" << portaSnmp_ << "\nolts_em_paralelo=" << emParalelo_ << "\n[banco]\ncaminho="
            << fb_.Endereco(nome_) << "\nusuario=" << teste::ServidorFirebird::kUsuario << "\nsenha=" << fb_.Senha() << "\n";
        return r;
    }

    // Each OLT's last collection, in milliseconds, as the collectors recorded it.
    std::map<std::string, long long> Coletas() {
        std::map<std::string, long long> r;
        LeituraCurta(*sessao_, [&] {
            Tabela t = Consultar(*sessao_, "select IP_OLT, datediff(millisecond from timestamp '2000-01-01 00:00' to DATA) as MS "
                                           "from snmp_coletas");
            for (size_t i = 0; i < t.Linhas(); ++i) r[t.Texto(i, "IP_OLT")] = t.Inteiro(i, "MS");
        });
        return r;
    }

    Instante Agora(const std::vector<std::unique_ptr<teste::Processo>>& coletores) {
        Instante a;
        a.quando = Relogio::now();
        // the server's counts for the whole database (every attachment), per table
        LeituraCurta(*sessao_, [&] {
            Tabela t = Consultar(*sessao_,
                                 "select trim(t.MON$TABLE_NAME) as TABELA, "
                                 "r.MON$RECORD_INSERTS + r.MON$RECORD_UPDATES + r.MON$RECORD_DELETES as ESCRITAS "
                                 "from MON$TABLE_STATS t join MON$RECORD_STATS r on r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
                                 "where t.MON$STAT_GROUP = 0");
            for (size_t i = 0; i < t.Linhas(); ++i) {
                const std::string tabela = t.Texto(i, "TABELA");
                if (tabela.starts_with("RDB$") || tabela.starts_with("MON$")) continue;
                a.escritas += t.Inteiro(i, "ESCRITAS");
                if (tabela == "ONUS_SNMP_COLETA") a.escritasOnus += t.Inteiro(i, "ESCRITAS");
            }
            a.transacao = Consultar(*sessao_, "select MON$NEXT_TRANSACTION as N from MON$DATABASE").Inteiro(0, "N");
        });
        for (const auto& agente : agentes_) a.cpuAgentes += Cpu(agente->Pid());
        a.cpuServidor = Cpu(fb_.Pid());
        for (const auto& c : coletores) a.cpuColetores += Cpu(c->Pid(), true);
        return a;
    }

    int olts_, onus_, emParalelo_;
    std::chrono::seconds limite_;
    teste::ServidorFirebird fb_;
    std::vector<std::unique_ptr<teste::AgenteSnmp>> agentes_;
    unsigned short portaSnmp_ = 0;
    std::string nome_;  // this run's database file on the server
    std::map<std::string, long long> ultimas_;  // each OLT's last collection time (ms)
    std::unique_ptr<soci::session> sessao_;
};

void Linha(const char* quando, int coletores, const Ciclo& c, double referencia, int onusTotal) {
    std::printf("%10d  %-9s %8.1f %7.2f %8.1f %9.0f %9.0f %9.0f %6.0f %8.1f %6.2f %6.2f %6.2f\n", coletores, quando, c.segundos,
                referencia / c.segundos, c.intervalo, double(onusTotal) / c.segundos, double(c.escritasOnus) / c.segundos,
                double(c.escritas) / c.segundos, double(c.transacoes) / c.segundos, double(c.tamanho) / 1e6, c.cpuAgentes,
                c.cpuServidor, c.cpuColetores);
}

// The mean of several cycles (rows and processor per second of all of them; the last size).
Ciclo Media(const std::vector<Ciclo>& ciclos) {
    Ciclo m;
    double total = 0;
    for (const Ciclo& c : ciclos) {
        total += c.segundos;
        m.intervalo += c.intervalo / double(ciclos.size());
        m.escritasOnus += c.escritasOnus;
        m.escritas += c.escritas;
        m.transacoes += c.transacoes;
        m.cpuAgentes += c.cpuAgentes * c.segundos;
        m.cpuServidor += c.cpuServidor * c.segundos;
        m.cpuColetores += c.cpuColetores * c.segundos;
        m.tamanho = c.tamanho;
    }
    const double n = double(ciclos.size());
    m.segundos = total / n;
    m.escritasOnus = (long long)(double(m.escritasOnus) / n);
    m.escritas = (long long)(double(m.escritas) / n);
    m.transacoes = (long long)(double(m.transacoes) / n);
    m.cpuAgentes /= total;
    m.cpuServidor /= total;
    m.cpuColetores /= total;
    return m;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Escala escala;
    const int ciclos = Numero("ESCALA_CICLOS", 3);
    const int onusTotal = escala.Olts() * escala.Onus();
    std::printf("load average at the start: %s (%ld processors)\n", Carga().c_str(), ::sysconf(_SC_NPROCESSORS_ONLN));
    std::map<int, Escala::Resultado> medidas;
    for (int coletores : Lista("ESCALA_COLETORES", "1,2,4")) {
        std::printf("%d collector(s)...\n", coletores);
        medidas[coletores] = escala.Rodar(coletores, ciclos);
        std::printf("  load average: %s\n", Carga().c_str());
    }

    std::printf("\n%d OLTs x %d ONUs (%d rows), Firebird server. \"first\": from an empty table; \"running\": the mean of\n"
                "the %d cycles after it (values unchanged: only the collection records and leases are written);\n"
                "\"changed\": new collectors after every row was changed (each one rewritten).\n"
                "cycle: until every OLT was collected once; vs 1: speed-up on the first collector count; span: first to\n"
                "last commit in the cycle; ONUs/s: ONU rows collected; rows/s: ONU rows written (inserted, updated,\n"
                "deleted); writes/s: rows written in every table; tx/s: transactions started; CPU: cores used by the agent(s), the database server\n"
                "and the collectors with their walks.\n",
                escala.Olts(), escala.Onus(), onusTotal, ciclos);
    std::printf("%10s  %-9s %8s %7s %8s %9s %9s %9s %6s %8s %6s %6s %6s\n", "collectors", "", "cycle s", "vs 1", "span s",
                "ONUs/s", "rows/s", "writes/s", "tx/s", "size MB", "agent", "fbsrv", "colet");
    std::map<std::string, double> referencia;  // per kind of cycle, the first collector count's
    auto linha = [&](const char* tipo, int coletores, const Ciclo& c) {
        double& ref = referencia[tipo];
        if (ref == 0) ref = c.segundos;
        Linha(tipo, coletores, c, ref, onusTotal);
    };
    for (const auto& [coletores, m] : medidas) {
        if (m.primeiro) linha("first", coletores, *m.primeiro);
        if (!m.correntes.empty()) linha("running", coletores, Media(m.correntes));
        if (m.alterado) linha("changed", coletores, *m.alterado);
    }
    std::printf("load average at the end: %s\n", Carga().c_str());
    return 0;
}
