// Reading a PON port's authorisation list and receive powers of 128 ONUs, and an OLT's saved
// voice configuration of 1000 NGN users, as the simulated OLT prints them, against a plain line
// split of the same text, in this run.
#include "common/texto.hpp"
#include "drivers/cli/saida_olt.hpp"
#include "drivers/cli/voip_parsers.hpp"
#include "sim/cli_sim_olt.hpp"
#include "sim/cli_sim_voz.hpp"

#include <chrono>
#include <cstdio>
#include <functional>

using namespace orvalis;
using Relogio = std::chrono::steady_clock;

namespace {

// Seconds per run of `f`, over enough runs to take about half a second.
double Medir(const std::function<void()>& f) {
    int n = 0;
    auto t0 = Relogio::now();
    do {
        for (int i = 0; i < 100; ++i) f();
        n += 100;
    } while (Relogio::now() - t0 < std::chrono::milliseconds(500));
    return std::chrono::duration<double>(Relogio::now() - t0).count() / n;
}

void Comparar(const char* nome, const std::string& texto, const cli::FormaTabela& forma,
              const std::function<bool(const cli::LinhasSaida&, Tabela&)>& ler) {
    const cli::LinhasSaida linhas = Linhas(texto);
    size_t lidas = 0;
    static volatile size_t sumidouro;  // keeps the split from being optimised away
    double tDividir = Medir([&] { sumidouro = Linhas(texto).size(); });
    double tLer = Medir([&] {
        Tabela t;
        cli::Preparar(t, forma);
        ler(linhas, t);
        cli::Ordenar(t, forma);
        lidas = t.Linhas();
    });
    std::printf("%s: %zu lines, %zu rows read\n", nome, linhas.size(), lidas);
    std::printf("  plain line split   %8.2f us\n", tDividir * 1e6);
    std::printf("  parse into table   %8.2f us   ratio %.2f\n", tLer * 1e6, tLer / tDividir);
}

}  // namespace

int main() {
    sim::OLTSimulada olt;
    olt.onus.clear();
    for (int i = 128; i >= 1; --i) {  // printed in the OLT's own order, sorted by the reader
        sim::OnuSimulada o;
        o.slot = 1, o.pon = 2, o.onu = i;
        o.serial = "FHTT" + std::to_string(10000000 + i);
        o.sinal = "-" + std::to_string(15 + i % 12) + "." + std::to_string(10 + i % 90);
        olt.onus.push_back(o);
    }
    const std::string lista = *olt.Responder("VR3.2", "gpononu", "show authorization slot 1 link 2") + "OLT-LAB\\gpononu# ";
    const std::string sinal = *olt.Responder("VR3.2", "gponline", "show optic_module slot 1 link 2") + "OLT-LAB\\gponline# ";
    Comparar("ListaOnus, 128 ONUs", lista, cli::kFormaListaOnus,
             [](const cli::LinhasSaida& l, Tabela& t) { return cli::LerListaOnus(l, 1, 2, t); });
    Comparar("SinalPortaPon, 128 ONUs", sinal, cli::kFormaSinalPortaPon,
             [](const cli::LinhasSaida& l, Tabela& t) { return cli::LerSinalPortaPon(l, 1, 2, t); });

    // every keyword is marked over the whole section in turn: the listing an OLT full of voice
    // lines prints, in both saved forms
    sim::VozOLT voz;
    for (int i = 1; i <= 1000; ++i) {
        sim::VozOLT::Usuario u;
        u.indice = i;
        u.ip = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        u.mascara = "255.255.255.0";
        u.gateway = "127.0.0.254";
        u.telefone = u.sipNome = std::to_string(1000 + i);
        u.sipLogin = "551130" + std::to_string(100000 + i);
        u.sipSenha = "s" + std::to_string(i);
        voz.Cadastrar(u);
    }
    for (const char* firmware : {"V104R000", "VR3.2"}) {
        const std::string usuarios = *voz.Responder("show ngn_settings user", firmware == std::string("VR3.2") ? "ngn" : "onu\\ngn",
                                                    firmware) +
                                     "OLT-LAB\\ngn# ";
        Comparar((std::string("ListarUsuariosCadastrados, 1000 users, ") + firmware).c_str(), usuarios, cli::kFormaUsuariosNGN,
                 cli::LerUsuariosNGN);
    }
}
