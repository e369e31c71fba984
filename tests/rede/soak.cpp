// The long run over the simulated network: `scripts/soak` calls it. Starts the network at the
// scale asked, runs the scenario's rounds for the time asked, checks the invariants as it goes,
// prints the figures (calls per second, latency per method, the server's memory) and writes the
// HTML report. Exit code 0 when no invariant broke.
#include "rede/cenario.hpp"
#include "rede/relatorio.hpp"
#include "common/texto.hpp"

#include <atomic>
#include <csignal>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include <unistd.h>

using namespace orvalis::rede;

namespace {

std::atomic<bool> interrompido{false};

void Uso() {
    std::cerr << "orvalis-soak [--minutos N] [--olts N] [--onus N] [--roteadores N] [--onus-unm N] [--clientes N]\n"
                 "             [--relatorio ARQUIVO.html]\n"
                 "  padrões: 30 minutos, 8 OLTs de 500 ONUs, 4 roteadores, 20000 ONUs no UNM2000, 6 clientes,\n"
                 "           relatório soak-relatorio.html\n";
}

}  // namespace

int main(int argc, char** argv) try {
    Escala escala;
    escala.olts = 8, escala.onusPorOlt = 500, escala.roteadores = 4, escala.onusUnm = 20000, escala.oltsEmParalelo = 4;
    escala.sistemaEmServidorFirebird = true;  // the first round kills the collector
    OpcoesCenario opcoes;
    opcoes.duracao = std::chrono::minutes(30);
    opcoes.clientes = 6;
    std::string relatorio = "soak-relatorio.html";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            Uso();
            return 0;
        }
        if (i + 1 >= argc) {
            Uso();
            return 2;
        }
        const std::string v = argv[++i];
        long n = std::strtol(v.c_str(), nullptr, 10);
        if (a == "--relatorio") relatorio = v;
        else if (n <= 0) {
            std::cerr << "valor inválido para " << a << ": " << v << "\n";
            return 2;
        } else if (a == "--minutos") opcoes.duracao = std::chrono::minutes(n);
        else if (a == "--segundos") opcoes.duracao = std::chrono::seconds(n);
        else if (a == "--olts") escala.olts = int(std::min(n, 200L));
        else if (a == "--onus") escala.onusPorOlt = int(n);
        else if (a == "--roteadores") escala.roteadores = int(n);
        else if (a == "--onus-unm") escala.onusUnm = int(n);
        else if (a == "--clientes") opcoes.clientes = int(n);
        else {
            Uso();
            return 2;
        }
    }
    // The same three operators at every scale, holding every grant between them: the clients
    // (three operators, the rest administrators) are then the same at each scale, and only what
    // each call reads grows with it.
    escala.operadores = 3;
    opcoes.clientes = std::max(opcoes.clientes, 1);
    std::cerr << "Rede simulada: " << escala.olts << " OLTs x " << escala.onusPorOlt << " ONUs, " << escala.roteadores << " roteadores, "
              << escala.onusUnm << " ONUs no UNM2000; " << opcoes.duracao.count() << " s\n";
    // Ctrl-C or SIGTERM end the run early but cleanly: the network's processes are stopped and
    // the report is written for what ran. The signals are blocked in every thread and taken by
    // one that waits for them, so no library's own handler (the embedded database engine's)
    // sees them.
    opcoes.interromper = &interrompido;
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    std::thread([sinais] {
        int sinal = 0;
        sigwait(&sinais, &sinal);
        interrompido = true;
    }).detach();
    Diario diario;
    std::filesystem::create_directories(std::filesystem::absolute(relatorio).parent_path());
    const std::filesystem::path logs = std::filesystem::absolute(relatorio).parent_path() / "logs-soak";
    const std::string titulo = "soak: " + std::to_string(escala.olts) + " OLTs x " + std::to_string(escala.onusPorOlt) + " ONUs, " +
                               std::to_string(escala.onusUnm) + " ONUs UNM2000, " + std::to_string(opcoes.duracao.count()) + " s";
    auto concluir = [&] {
        EscreverRelatorioHtml(diario, relatorio, CHARTJS, titulo);
        std::cout << titulo << "\n" << Resumo(diario);
        const auto violacoes = diario.Violacoes();
        std::cout << violacoes.size() << " invariante(s) violado(s)\n" << diario.ResumoViolacoes() << "relatório: " << relatorio << "\n"
                  << std::flush;
        return violacoes.empty() ? 0 : 1;
    };
    // The children (servidor, coletor, the agents, MariaDB) share this process's group, so a run
    // that has to be abandoned can end them all at once.
    if (::getpgrp() != ::getpid()) ::setpgid(0, 0);
    {
        RedeProvedor rede(escala, {SERVIDOR_BIN, COLETOR_BIN, TRAWLIX_BIN});
        // The checks read the system database once a second. When they stop (the database stopped
        // answering the checker too), the run is over: it still ends with its report and logs.
        std::atomic<bool> terminou{false};
        std::thread vigia([&] {
            double ultimaVista = diario.Agora();
            size_t amostras = 0;
            while (!terminou) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                const size_t n = diario.Amostras().size();
                if (n != amostras) amostras = n, ultimaVista = diario.Agora();
                if (diario.Agora() - ultimaVista < 180) continue;
                diario.Violou("a execução segue", orvalis::Formatar("nenhuma conferência há %.0f s: o banco do sistema parou de responder",
                                                                     diario.Agora() - ultimaVista));
                rede.GuardarLogs(logs);
                concluir();
                ::kill(-::getpgrp(), SIGKILL);
            }
        });
        struct Fim {
            std::atomic<bool>& t;
            std::thread& v;
            ~Fim() {
                t = true;
                v.join();
            }
        } fim{terminou, vigia};
        RodarCenario(rede, opcoes, diario);
        ConferirAoFim(rede, diario);
        rede.GuardarLogs(logs);
    }
    return concluir();
}
catch (const std::exception& e) {
    std::cerr << "orvalis-soak: " << e.what() << "\n";
    return 2;
}
