// The collector's cycle against net-snmp agents on the loopback:
//  1. eight OLTs (agents on 127.0.0.2 to 127.0.0.9, one port) collected one after another and
//     four at a time: both times and the speed-up; then again with every answer delayed 5 ms;
//  2. one OLT with 5,000 ONUs: one collection cycle against its five columns walked by five
//     parallel snmpbulkwalk processes in the same run, and the ratio (goal <= 1.3);
//  3. the parse and the database write of that OLT per 1,000 ONUs.
#include "coletor/gravacao.hpp"
#include "coletor/saida_walk.hpp"
#include "coletor/servico.hpp"
#include "coletor/walk.hpp"
#include "common/banco.hpp"
#include "common/script_sql.hpp"
#include "retransmissor_lento.hpp"
#include "support/olt_snmp.hpp"
#include "support/raiz_temporaria.hpp"

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <fstream>
#include <thread>

using namespace orvalis;
using Relogio = std::chrono::steady_clock;

namespace {

double Segundos(Relogio::time_point desde) { return std::chrono::duration<double>(Relogio::now() - desde).count(); }

// Processor time so far of this process (the collector runs in it) or of its waited-for
// children (the walk processes), in seconds.
double CpuProprio(int quem = RUSAGE_SELF) {
    rusage u{};
    ::getrusage(quem, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

const char* const kSubarvores[kColunas] = {".10.1.1.10", ".10.1.1.11", ".10.1.1.12", ".10.1.1.13", ".9.3.3.1.6"};

// One collection cycle; the collector's processor time (this process) goes to *cpu.
double Ciclo(TOrvalis_Coletor& coletor, double* cpu = nullptr) {
    const double cpu0 = CpuProprio();
    auto t0 = Relogio::now();
    coletor.ExecutarColeta();
    const double s = Segundos(t0);
    if (cpu) *cpu = CpuProprio() - cpu0;
    return s;
}

struct Bancada {
    teste::RaizTemporaria& raiz = teste::RaizTemporaria::Compartilhada();
    std::unique_ptr<PoolBanco> banco;

    Bancada() {
        raiz.CriarBanco(EsquemaAtual());
        raiz.Instalar(TRAWLIX_BIN);
        banco = std::make_unique<PoolBanco>("firebird", teste::RaizTemporaria::Conexao(raiz.Banco()), 1);
        Sql("insert into servidores_anm2k (ID, NOME) values (1, 'ANM')");
    }
    void Sql(const std::string& sql, const ParametrosSql& p = {}) {
        auto s = banco->Obter();
        Executar(*s, sql, p);
        s.Commit();
    }
    void Atribuir(const std::vector<std::string>& ips) {
        Sql("delete from usuarios_olts");
        Sql("delete from olts");
        for (size_t i = 0; i < ips.size(); ++i) {
            Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_IP2, OLT_COMMUNITY) values (:i, :n, 1, :ip, 'public')",
                {int(i + 1), "olt" + std::to_string(i), ips[i]});
            Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (:i, 1, :i2)", {int(i + 1), int(i + 1)});
        }
    }
    // A collector started with these settings, as the service runs: its connections stay open
    // from one cycle to the next.
    std::unique_ptr<TOrvalis_Coletor> Iniciar(unsigned short porta, int emParalelo) {
        std::ofstream(raiz.Raiz() / "configs/parametros.ini", std::ios::trunc)
            << "[coletor]\nporta_snmp=" << porta << "\nolts_em_paralelo=" << emParalelo << "\n";
        auto coletor = std::make_unique<TOrvalis_Coletor>(raiz.Inst(), false);
        if (!coletor->ServiceStart()) {
            std::fprintf(stderr, "the collector did not start\n");
            std::exit(1);
        }
        return coletor;
    }
    size_t Linhas() {
        auto s = banco->Obter();
        return size_t(std::get<int32_t>(ConverterValor(ValorUnico(*s, "select count(*) from onus_snmp_coleta"), TipoCampo::Inteiro).value()));
    }
};

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The five columns walked by net-snmp's own snmpbulkwalk, five processes at once.
double SnmpBulkWalk(unsigned short porta) {
    auto t0 = Relogio::now();
    std::vector<std::thread> t;
    for (const char* coluna : kSubarvores)
        t.emplace_back([=] {
            std::string cmd = "MIBS= snmpbulkwalk -Cr16 -v2c -c public -On -t 5 -r 0 127.0.0.1:" + std::to_string(porta) + " ." +
                              teste::AgenteSnmp::kTabela + coluna + " > /dev/null";
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "snmpbulkwalk failed\n");
        });
    for (auto& x : t) x.join();
    return Segundos(t0);
}

// The collector's five walks of one OLT at once, as it starts them; optionally keeps the outputs.
double Walks(const teste::RaizTemporaria& raiz, unsigned short porta, std::array<std::string, kColunas>* saidas = nullptr) {
    static const char* const oids[kColunas][2] = {{"1.3.6.1.4.1.5875.800.3.10.1.1.10", "1.3.6.1.4.1.5875.800.3.10.1.1.11"},
                                                  {"1.3.6.1.4.1.5875.800.3.10.1.1.11", "1.3.6.1.4.1.5875.800.3.10.1.1.12"},
                                                  {"1.3.6.1.4.1.5875.800.3.10.1.1.12", "1.3.6.1.4.1.5875.800.3.10.1.1.13"},
                                                  {"1.3.6.1.4.1.5875.800.3.10.1.1.13", "1.3.6.1.4.1.5875.800.3.10.1.1.14"},
                                                  {"1.3.6.1.4.1.5875.800.3.9.3.3.1.6", "1.3.6.1.4.1.5875.800.3.9.3.3.1.7"}};
    std::atomic<bool> nunca{false};
    auto t0 = Relogio::now();
    std::vector<std::thread> t;
    for (size_t i = 0; i < kColunas; ++i)
        t.emplace_back([&, i] {
            auto r = ExecutarWalk(raiz.Raiz() / "bin/trawlix", ArgumentosWalk("127.0.0.1", porta, "public", oids[i][0], oids[i][1]),
                                  raiz.Raiz() / "bin", std::chrono::seconds(60), nunca);
            if (saidas) (*saidas)[i] = std::move(r.saida);
        });
    for (auto& x : t) x.join();
    return Segundos(t0);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // "uma-olt" runs only the one-OLT part (for a profiler)
    const bool soUmaOlt = argc > 1 && std::string(argv[1]) == "uma-olt";
    Bancada b;
    const int vezes = 3;

    if (!soUmaOlt) {
        const unsigned short porta = teste::PortaUdpLivre();
        std::vector<std::unique_ptr<teste::AgenteSnmp>> agentes;
        std::vector<std::string> ips;
        for (int i = 2; i <= 9; ++i) {
            ips.push_back("127.0.0." + std::to_string(i));
            agentes.push_back(std::make_unique<teste::AgenteSnmp>(teste::VariaveisOlt(teste::OnusRegulares(500), false), ips.back(), porta));
        }
        b.Atribuir(ips);
        // one after another and four at a time, in turn
        auto comparar = [&](const char* titulo, unsigned short portaWalks) {
            auto coletor1 = b.Iniciar(portaWalks, 1), coletor4 = b.Iniciar(portaWalks, 4);
            Ciclo(*coletor1);  // the first cycles open the connections
            Ciclo(*coletor4);
            double um = 0, quatro = 0;
            for (int i = 0; i < vezes; ++i) {
                um += Ciclo(*coletor1);
                quatro += Ciclo(*coletor4);
            }
            std::printf("%s (%d runs each, mean; %zu rows)\n", titulo, vezes, b.Linhas());
            std::printf("  olts_em_paralelo=1  %8.3f s\n", um / vezes);
            std::printf("  olts_em_paralelo=4  %8.3f s\n", quatro / vezes);
            std::printf("  speed-up            %8.2f\n", um / quatro);
        };
        comparar("Cycle over 8 OLTs x 500 ONUs (agents, walks and writes share this machine's CPUs)", porta);

        // The same OLTs at a distance: each answer 5 ms late, as across a provider's network,
        // where a walk mostly waits.
        const unsigned short portaLonge = teste::PortaUdpLivre();
        std::vector<bench::RetransmissorLento::Par> pares;
        for (const std::string& ip : ips) pares.push_back({ip, ip, portaLonge, porta});
        bench::RetransmissorLento longe(pares, std::chrono::milliseconds(5));
        comparar("The same 8 OLTs, every answer 5 ms late", portaLonge);
    }

    {
        teste::AgenteSnmp agente(teste::VariaveisOlt(teste::OnusRegulares(5000), false));
        b.Atribuir({"127.0.0.1"});
        // Medians of seven runs, the three kinds taken in turn: other work on the machine comes
        // and goes, and the walks are bound by the one agent's processor.
        const int rodadas = 7;
        std::vector<double> coletor, bulk, walks, cpuColetor, cpuWalks, cpuFilhosColetor, cpuBulk, cpuTrawlix;
        auto servico = b.Iniciar(agente.Porta(), 1);
        double cpuPrimeiro = 0;
        const double primeiro = Ciclo(*servico, &cpuPrimeiro);
        for (int i = 0; i < rodadas; ++i) {
            double cpu0 = 0, filhos0 = CpuProprio(RUSAGE_CHILDREN);
            coletor.push_back(Ciclo(*servico, &cpu0));
            cpuColetor.push_back(cpu0);
            cpuFilhosColetor.push_back(CpuProprio(RUSAGE_CHILDREN) - filhos0);
            filhos0 = CpuProprio(RUSAGE_CHILDREN);
            bulk.push_back(SnmpBulkWalk(agente.Porta()));
            cpuBulk.push_back(CpuProprio(RUSAGE_CHILDREN) - filhos0);
            cpu0 = CpuProprio();
            filhos0 = CpuProprio(RUSAGE_CHILDREN);
            walks.push_back(Walks(b.raiz, agente.Porta()));
            cpuWalks.push_back(CpuProprio() - cpu0);
            cpuTrawlix.push_back(CpuProprio(RUSAGE_CHILDREN) - filhos0);
        }
        std::printf("One OLT with 5000 ONUs (median of %d runs each)\n", rodadas);
        std::printf("  first cycle after the collector starts  %8.3f s  (processor: collector %.3f s)\n", primeiro, cpuPrimeiro);
        std::printf("  collector cycle (walks, parse, write)   %8.3f s  (processor: collector %.3f s, walk processes %.3f s)\n",
                    Mediana(coletor), Mediana(cpuColetor), Mediana(cpuFilhosColetor));
        std::printf("  5 x snmpbulkwalk -Cr16 in parallel      %8.3f s  (processor %.3f s)\n", Mediana(bulk), Mediana(cpuBulk));
        std::printf("  ratio collector/snmpbulkwalk            %8.2f  (goal <= 1.3)\n", Mediana(coletor) / Mediana(bulk));
        std::printf("  the five trawlix walks alone            %8.3f s  (ratio %.2f; processor: reading them %.3f s, walk processes %.3f s)\n",
                    Mediana(walks), Mediana(walks) / Mediana(bulk), Mediana(cpuWalks), Mediana(cpuTrawlix));

        // parse and write alone, on the outputs of one set of walks
        std::atomic<bool> nunca{false};
        std::array<std::string, kColunas> saidas;
        Walks(b.raiz, agente.Porta(), &saidas);
        // as the collector reads them: the five outputs in pieces of the walk tool's buffer, in turn
        const CodePage codePage("WINDOWS-1252");
        auto t0 = Relogio::now();
        std::vector<OnuColetada> onus;
        for (int i = 0; i < 10; ++i) {
            constexpr size_t kPedaco = 16384;
            MontagemOnus montagem(codePage);
            const size_t maior = std::max_element(saidas.begin(), saidas.end(), [](auto& a, auto& b) { return a.size() < b.size(); })->size();
            for (size_t pos = 0; pos < maior; pos += kPedaco)
                for (size_t c = 0; c < kColunas; ++c)
                    if (pos < saidas[c].size()) montagem.Receber(c, std::string_view(saidas[c]).substr(pos, kPedaco));
            for (size_t c = 0; c < kColunas; ++c) montagem.Terminar(c);
            onus = montagem.Aguardar(1);
            for (auto& o : montagem.Restantes()) onus.push_back(std::move(o));
        }
        const double parse = Segundos(t0) / 10;
        auto s = AbrirSessao("firebird", teste::RaizTemporaria::Conexao(b.raiz.Banco()));
        double apagar = 0, inserir = 0, commit = 0;
        for (int i = 0; i < vezes; ++i) {
            Relogio::time_point inicio = Relogio::now(), apagado, inserido;
            SubstituicaoOnus substituicao(*s, "127.0.0.1", nullptr, [&] { apagado = Relogio::now(); });
            substituicao.Inserir(onus, nunca);
            substituicao.Concluir([&](const ResultadoGravacao&) { inserido = Relogio::now(); });
            apagar += std::chrono::duration<double>(apagado - inicio).count();
            inserir += std::chrono::duration<double>(inserido - apagado).count();
            commit += Segundos(inserido);
        }
        const double mil = double(onus.size()) * vezes / 1000;
        std::printf("Per 1000 ONUs (%zu ONUs, embedded Firebird)\n", onus.size());
        std::printf("  parse            %8.2f ms\n", parse * 1000 / (double(onus.size()) / 1000));
        std::printf("  write            %8.2f ms  (delete %.2f, inserts %.2f, commit %.2f)\n",
                    (apagar + inserir + commit) * 1000 / mil, apagar * 1000 / mil, inserir * 1000 / mil, commit * 1000 / mil);
    }
    return 0;
}
