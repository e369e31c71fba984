// Operating the services, read by real consumers: a private Prometheus scrapes the server and the
// collector on the simulated network, and what it stored is read back through its HTTP API after
// known calls; /ready follows the system database; both services speak systemd's notification
// protocol on a NOTIFY_SOCKET this test listens on; every metric the Grafana dashboard queries is
// exported.
#include "rede/rede_provedor.hpp"
#include "support/cliente_http.hpp"
#include "common/texto.hpp"
#include "support/olt_snmp.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace orvalis::rede {
namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

std::string CodificarUrl(const std::string& s) {
    std::string r;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') r += char(c);
        else r += Formatar("%%%02X", c);
    }
    return r;
}

// A unix datagram socket where the services' notifications arrive, with the sender's pid.
class OuvinteNotificacoes {
public:
    OuvinteNotificacoes() {
        caminho_ = "/tmp/orvalis-notify-" + std::to_string(::getpid()) + ".sock";
        ::unlink(caminho_.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, caminho_.c_str(), sizeof a.sun_path - 1);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind " + caminho_);
        int um = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &um, sizeof um);
        timeval tv{0, 200000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        leitor_ = std::thread([this] {
            while (!parar_) {
                char dados[4096];
                char controle[CMSG_SPACE(sizeof(ucred))];
                iovec iov{dados, sizeof dados};
                msghdr m{};
                m.msg_iov = &iov;
                m.msg_iovlen = 1;
                m.msg_control = controle;
                m.msg_controllen = sizeof controle;
                ssize_t n = ::recvmsg(fd_, &m, 0);
                if (n <= 0) continue;
                pid_t pid = 0;
                for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
                    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS)
                        pid = reinterpret_cast<ucred*>(CMSG_DATA(c))->pid;
                std::lock_guard t(mutex_);
                std::istringstream linhas(std::string(dados, size_t(n)));
                for (std::string l; std::getline(linhas, l);)
                    if (!l.empty()) porPid_[pid].push_back(l);
            }
        });
    }
    ~OuvinteNotificacoes() {
        parar_ = true;
        leitor_.join();
        ::close(fd_);
        ::unlink(caminho_.c_str());
    }
    const std::string& Caminho() const { return caminho_; }
    std::vector<std::string> De(pid_t pid) {
        std::lock_guard t(mutex_);
        return porPid_[pid];
    }

private:
    std::string caminho_;
    int fd_ = -1;
    std::atomic<bool> parar_{false};
    std::mutex mutex_;
    std::map<pid_t, std::vector<std::string>> porPid_;
    std::thread leitor_;
};

// Debian's Prometheus on a free port, with a private configuration and storage, scraping both
// services every second.
class Prometheus {
public:
    Prometheus(unsigned short servidor, unsigned short coletor) : porta_(teste::PortaLivre()) {
        pasta_ = std::filesystem::temp_directory_path() / ("orvalis-prometheus-" + std::to_string(::getpid()));
        std::filesystem::remove_all(pasta_);
        std::filesystem::create_directories(pasta_ / "dados");
        std::ofstream(pasta_ / "prometheus.yml") << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                                 << "scrape_configs:\n"
                                                 << "  - job_name: servidor\n    static_configs:\n      - targets: ['127.0.0.1:"
                                                 << servidor << "']\n"
                                                 << "  - job_name: coletor\n    static_configs:\n      - targets: ['127.0.0.1:"
                                                 << coletor << "']\n";
        processo_ = std::make_unique<teste::Processo>(
            "/usr/bin/prometheus",
            std::vector<std::string>{"--config.file=" + (pasta_ / "prometheus.yml").string(), "--storage.tsdb.path=" + (pasta_ / "dados").string(),
                                     "--web.listen-address=127.0.0.1:" + std::to_string(porta_), "--log.level=warn"});
        const auto fim = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < fim) {
            teste::ConexaoHttp c(porta_);
            if (c.Conectada() && c.Pedir("GET", "/-/ready").status == 200) return;
            std::this_thread::sleep_for(200ms);
        }
        throw std::runtime_error("Prometheus did not start");
    }
    ~Prometheus() {
        processo_->Parar();
        std::filesystem::remove_all(pasta_);
    }

    // An instant query: each series' labels (as "a=x,b=y", without __name__) and value.
    std::map<std::string, double> Consultar(const std::string& expr) {
        teste::ConexaoHttp c(porta_);
        auto r = c.Pedir("GET", "/api/v1/query?query=" + CodificarUrl(expr));
        std::map<std::string, double> valores;
        if (r.status != 200) return valores;
        const json::value corpo = json::parse(r.corpo);  // kept: the loop reads into it
        for (const auto& s : corpo.at("data").at("result").as_array()) {
            std::string rotulos;
            for (const auto& [n, v] : s.at("metric").as_object())
                if (n != "__name__" && n != "instance") rotulos += (rotulos.empty() ? "" : ",") + std::string(n) + "=" + std::string(v.as_string());
            valores[rotulos] = std::stod(std::string(s.at("value").at(1).as_string()));
        }
        return valores;
    }
    // The single value of a query once it satisfies `pronto` (scrapes come every second), or what
    // it was at the end of a generous wait.
    double Esperar(const std::string& expr, const std::function<bool(double)>& pronto, std::chrono::seconds limite = 60s) {
        const auto fim = std::chrono::steady_clock::now() + limite;
        double v = -1;
        for (;;) {
            auto r = Consultar(expr);
            v = r.size() == 1 ? r.begin()->second : -1;
            if (pronto(v) || std::chrono::steady_clock::now() > fim) return v;
            std::this_thread::sleep_for(250ms);
        }
    }
    // Every metric name stored.
    std::set<std::string> Nomes() {
        teste::ConexaoHttp c(porta_);
        std::set<std::string> nomes;
        const json::value corpo = json::parse(c.Pedir("GET", "/api/v1/label/__name__/values").corpo);
        for (const auto& n : corpo.at("data").as_array())
            nomes.insert(std::string(n.as_string()));
        return nomes;
    }

private:
    unsigned short porta_;
    std::filesystem::path pasta_;
    std::unique_ptr<teste::Processo> processo_;
};

std::pair<int, json::value> Chamar(unsigned short porta, const std::string& metodo, const json::array& p) {
    teste::ConexaoHttp c(porta, 30);
    auto r = c.Pedir("POST", "/datasnap/rest/TMetodosFH/" + metodo, json::serialize(p));
    json::error_code ec;
    return {r.status, json::parse(r.corpo, ec)};
}

TEST(Operacao, PrometheusLeServidorEColetorProntidaoENotificacoesDoSystemd) {
    Escala escala;
    escala.olts = 3;  // two assigned (collected), the last one nobody's
    escala.onusPorOlt = 12;
    escala.roteadores = 1;
    escala.onusUnm = 30;
    escala.operadores = 1;  // grant 1 on OLT 0, grant 2 on OLT 1
    RedeProvedor rede(escala, {SERVIDOR_BIN, COLETOR_BIN, TRAWLIX_BIN});

    // the collector's metrics port, in its section of the parameter file
    const unsigned short portaColetor = teste::PortaLivre();
    {
        std::ifstream in(rede.Raiz() / "configs/parametros.ini");
        std::stringstream s;
        s << in.rdbuf();
        std::string texto = std::regex_replace(s.str(), std::regex("\\[coletor\\]\n"), "[coletor]\nporta_metricas=" + std::to_string(portaColetor) + "\n");
        std::ofstream(rede.Raiz() / "configs/parametros.ini", std::ios::trunc) << texto;
    }

    // both services as systemd would start them: a notification socket and a one-second watchdog
    OuvinteNotificacoes notificacoes;
    ::setenv("NOTIFY_SOCKET", notificacoes.Caminho().c_str(), 1);
    ::setenv("WATCHDOG_USEC", "1000000", 1);
    rede.IniciarServidor();
    rede.IniciarColetor();
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("WATCHDOG_USEC");
    const pid_t pidServidor = rede.PidServidor(), pidColetor = rede.PidColetor();
    const unsigned short porta = rede.PortaHttp();

    Prometheus prometheus(porta, portaColetor);

    // --- known calls, counted exactly ---
    auto [s, login] = Chamar(porta, "Login", {"admin", rede.SenhaAdmin().c_str()});
    ASSERT_EQ(s, 200);
    const std::string chave(login.at("result").at(1).as_string());
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Chamar(porta, "TesteSimples", {}).first, 200);
    for (const char* nome : {"NaoExiste", "Outro%22Nome\"", "x{y}"}) EXPECT_EQ(Chamar(porta, nome, {}).first, 400);
    // an over-long body is refused by the listener itself
    {
        teste::ConexaoHttp c(porta);
        c.Pedir("POST", "/datasnap/rest/TMetodosFH/TesteSimples", std::string(2 * 1024 * 1024, ' '));
    }

    // devices: OLT 0 turned silent (the command line's login wait runs out), OLT 1 and the router answer
    rede.DefinirOlt(0, Comportamento::Mudo);
    auto [s0, silenciosa] = Chamar(porta, "CliOnuNivelSinal", {chave.c_str(), 1, 1, 1, 1});
    EXPECT_EQ(s0, 200);
    rede.DefinirOlt(0, Comportamento::Normal);
    auto [s1, normal] = Chamar(porta, "CliOnuNivelSinal", {chave.c_str(), 2, 1, 1, 1});
    EXPECT_EQ(s1, 200) << json::serialize(normal);
    const int idRoteador = rede.Roteadores().at(0).id;
    auto [s2, roteador] = Chamar(porta, "MikrotikConectadosListar", {chave.c_str(), idRoteador, true, false});
    EXPECT_EQ(s2, 200) << json::serialize(roteador);
    // a management database (UNM2000 on MariaDB), by its server's id
    auto [s3, lista] = Chamar(porta, "ListarONUs2", {chave.c_str(), rede.IdServidorGestao(), std::to_string(rede.Olt(0).idNe).c_str(), 0, 0});
    EXPECT_EQ(s3, 200) << json::serialize(lista);

    auto igual = [](double esperado) { return [esperado](double v) { return v == esperado; }; };
    EXPECT_EQ(prometheus.Esperar("orvalis_chamadas_total{metodo=\"TesteSimples\",status=\"200\"}", igual(7)), 7);
    EXPECT_EQ(prometheus.Esperar("orvalis_chamadas_total{metodo=\"Login\",status=\"200\"}", igual(1)), 1);
    // a name the registry does not know never becomes a label of its own
    EXPECT_EQ(prometheus.Esperar("orvalis_chamadas_total{metodo=\"desconhecido\",status=\"400\"}", igual(3)), 3);
    EXPECT_EQ(prometheus.Consultar("count(orvalis_chamadas_total{metodo=~\"NaoExiste|Outro.*|x.*\"})").size(), 0u);
    EXPECT_EQ(prometheus.Esperar("orvalis_chamada_duracao_seconds_count{metodo=\"TesteSimples\"}", igual(7)), 7);
    EXPECT_EQ(prometheus.Esperar("orvalis_recusas_total{motivo=\"413\"}", igual(1)), 1);
    const std::string olt0 = std::to_string(rede.Olt(0).id), olt1 = std::to_string(rede.Olt(1).id);
    EXPECT_EQ(prometheus.Esperar("orvalis_dispositivo_chamadas_total{tipo=\"cli\",id=\"" + olt0 + "\",resultado=\"tempo_esgotado\"}", igual(1)), 1)
        << prometheus.Consultar("orvalis_dispositivo_chamadas_total").size() << " " << json::serialize(silenciosa);
    EXPECT_EQ(prometheus.Esperar("orvalis_dispositivo_chamadas_total{tipo=\"cli\",id=\"" + olt1 + "\",resultado=\"concluida\"}", igual(1)), 1);
    EXPECT_EQ(prometheus.Esperar("orvalis_dispositivo_chamadas_total{tipo=\"roteador\",id=\"" + std::to_string(idRoteador) +
                                     "\",resultado=\"concluida\"}",
                                 igual(1)),
              1);
    EXPECT_EQ(prometheus.Esperar("sum(orvalis_dispositivo_duracao_seconds_count)", igual(3)), 3);
    // OLT 1's telnet port moved to one nobody listens on: the connection itself fails
    {
        auto sessao = rede.Banco().Obter();
        Executar(*sessao, "update olts set TELNET_PORTA = :p where ID = :o", {int(teste::PortaLivre()), rede.Olt(1).id});
        sessao.Commit();
    }
    auto [s4, recusada] = Chamar(porta, "CliOnuNivelSinal", {chave.c_str(), rede.Olt(1).id, 1, 1, 1});
    EXPECT_EQ(s4, 200) << json::serialize(recusada);
    EXPECT_EQ(prometheus.Esperar("orvalis_dispositivo_chamadas_total{tipo=\"cli\",id=\"" + olt1 + "\",resultado=\"conexao_falhou\"}", igual(1)), 1)
        << json::serialize(recusada);
    EXPECT_EQ(prometheus.Esperar("orvalis_banco_gerencia_chamadas_total{servidor=\"" + std::to_string(rede.IdServidorGestao()) +
                                     "\",resultado=\"concluida\"}",
                                 igual(1)),
              1);
    EXPECT_EQ(prometheus.Esperar("orvalis_build_info{job=\"servidor\",programa=\"servidor\"}", igual(1)), 1);
    EXPECT_GT(prometheus.Esperar("process_resident_memory_bytes{job=\"servidor\"}", [](double v) { return v > 0; }), 1e6);

    // --- a collection run: each assigned OLT's ONUs as its agent serves them ---
    EXPECT_GE(prometheus.Esperar("orvalis_coletor_ciclos_total", [](double v) { return v >= 1; }), 1);
    EXPECT_EQ(prometheus.Esperar("orvalis_coletor_ciclo_olts_coletadas", igual(2)), 2);
    for (size_t i : {0u, 1u}) {
        const OltRede& o = rede.Olt(i);
        int online = 0, offline = 0, fracas = 0, ateMenos15 = 0;  // levels as the OLT's agent serves them
        for (int k = 1; k <= escala.onusPorOlt; ++k) {
            const teste::OnuSnmp onu = teste::OnuRegular(int(i) * 10000 + k);
            if (onu.online != "integer 1") {
                ++offline;
                continue;
            }
            ++online;
            const double dbm = std::stod(onu.sinal.substr(onu.sinal.find(' ') + 1)) / 100;
            fracas += dbm <= -27;
            ateMenos15 += dbm <= -15;
        }
        const std::string olt = "{olt=\"" + o.ip + "\"}";
        EXPECT_EQ(prometheus.Esperar("orvalis_coletor_onus_online" + olt, igual(online)), online) << o.ip;
        EXPECT_EQ(prometheus.Esperar("orvalis_coletor_onus_offline" + olt, igual(offline)), offline) << o.ip;
        EXPECT_EQ(prometheus.Esperar("orvalis_coletor_onus_sinal_dbm_bucket{olt=\"" + o.ip + "\",le=\"-27\"}", igual(fracas)), fracas);
        EXPECT_EQ(prometheus.Esperar("orvalis_coletor_onus_sinal_dbm_bucket{olt=\"" + o.ip + "\",le=\"-15\"}", igual(ateMenos15)), ateMenos15);
        EXPECT_EQ(prometheus.Esperar("orvalis_coletor_onus_sinal_dbm_count{olt=\"" + o.ip + "\"}", igual(online)), online);
    }
    EXPECT_EQ(prometheus.Consultar("orvalis_coletor_onus_online{olt=\"" + rede.Olt(2).ip + "\"}").size(), 0u);  // nobody's

    // the OLT list is read at each run: OLT 1 taken away, its series go with the next run
    {
        auto sessao = rede.Banco().Obter();
        Executar(*sessao, "delete from usuarios_olts where ID_OLT = :o", {rede.Olt(1).id});
        sessao.Commit();
    }
    EXPECT_EQ(prometheus.Esperar("count(orvalis_coletor_onus_online)", igual(1)), 1);
    EXPECT_EQ(prometheus.Esperar("orvalis_coletor_ciclo_olts_coletadas", igual(1)), 1);

    // --- readiness follows the system database ---
    auto pronto = [&] {
        teste::ConexaoHttp c(porta, 10);
        auto r = c.Pedir("GET", "/ready");
        json::error_code ec;
        auto v = json::parse(r.corpo, ec);
        return std::make_pair(r.status, ec ? json::value() : v);
    };
    EXPECT_EQ(pronto().first, 200);
    EXPECT_EQ(pronto().second.at("pronto"), true);
    // shut down by the engine (as an operator's gfix does): every attachment is refused
    rede.DesligarBancoSistema(true);
    auto [statusFora, corpoFora] = pronto();
    EXPECT_EQ(statusFora, 503);
    EXPECT_EQ(corpoFora.at("pronto"), false) << json::serialize(corpoFora);
    EXPECT_TRUE(corpoFora.as_object().contains("motivo"));
    {
        teste::ConexaoHttp c(porta);
        EXPECT_EQ(c.Pedir("GET", "/health").status, 200);  // the process itself still answers
    }
    rede.DesligarBancoSistema(false);
    int status = 0;
    for (auto fim = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < fim && status != 200;) {
        status = pronto().first;
        if (status != 200) std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(status, 200);  // connections broken by the shutdown are opened again

    // --- every metric the dashboard queries is exported (and was scraped) ---
    {
        std::ifstream f(ORVALIS_FONTE "/packaging/grafana-orvalis.json");
        std::stringstream texto;
        texto << f.rdbuf();
        json::value painel = json::parse(texto.str());
        std::set<std::string> consultadas;
        std::function<void(const json::value&)> visitar = [&](const json::value& v) {
            if (v.is_object()) {
                for (const auto& [k, x] : v.as_object()) {
                    if (k == "expr" && x.is_string()) {
                        std::string e(x.as_string());
                        std::regex nome("\\b(orvalis_[a-z_]+|process_[a-z_]+)\\b");
                        for (std::sregex_iterator it(e.begin(), e.end(), nome), fim; it != fim; ++it) consultadas.insert((*it)[1]);
                    }
                    visitar(x);
                }
            } else if (v.is_array()) {
                for (const auto& x : v.as_array()) visitar(x);
            }
        };
        visitar(painel);
        EXPECT_GE(consultadas.size(), 10u);
        const auto exportadas = prometheus.Nomes();
        for (const auto& n : consultadas) EXPECT_TRUE(exportadas.count(n)) << n << " is queried by the dashboard but not exported";
    }

    // --- systemd: ready, then alive, then stopping, from each service ---
    EXPECT_EQ(rede.PararServidor(SIGTERM), 0);
    EXPECT_EQ(rede.PararColetor(SIGTERM), 0);
    for (pid_t pid : {pidServidor, pidColetor}) {
        auto msgs = notificacoes.De(pid);
        auto pos = [&](const std::string& m) { return std::find(msgs.begin(), msgs.end(), m) - msgs.begin(); };
        const long n = long(msgs.size());
        ASSERT_LT(pos("READY=1"), n) << pid;
        ASSERT_LT(pos("WATCHDOG=1"), n) << pid;
        ASSERT_LT(pos("STOPPING=1"), n) << pid;
        EXPECT_LT(pos("READY=1"), pos("WATCHDOG=1"));
        EXPECT_LT(pos("WATCHDOG=1"), pos("STOPPING=1"));
        EXPECT_GE(std::count(msgs.begin(), msgs.end(), "WATCHDOG=1"), 3) << pid;  // the run lasted many intervals
    }
}

}  // namespace
}  // namespace orvalis::rede
