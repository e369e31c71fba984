// A 2 MB device reply read in 1,460-byte pieces (one TCP segment each) against the same reply
// read at once, through each session that frames replies: TL1 (a long listing) and the OLT's
// command line (a long answer). The transport is scripted, so only the session's own work is
// measured. Framing that looked again at what it had already seen would grow with the square of
// the pieces; the goal is a ratio of at most 1.5.
#include "drivers/cli/cli.hpp"
#include "drivers/tl1/tl1.hpp"
#include "support/transporte_roteiro.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace orvalis;
using teste::TransporteRoteiro;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr size_t kSegmento = 1460;
constexpr size_t kTamanho = 2u << 20;

void EmPedacos(TransporteRoteiro& r, const std::string& bytes, size_t pedaco) {
    for (size_t i = 0; i < bytes.size(); i += pedaco) r.Dados(bytes.substr(i, pedaco));
}

std::string ListagemTl1() {
    std::string corpo = "   total_blocks=1\r\n   block_number=1\r\n   block_records=0\r\n   title=ONU list\r\n" + std::string(40, '-') +
                        "\r\nSLOT\tPON\tONUID\tSTATE\tRX\r\n";
    for (int i = 0; corpo.size() < kTamanho; ++i)
        corpo += std::to_string(i % 16) + "\t" + std::to_string(i % 8) + "\tFHTT" + std::to_string(100000 + i) + "\tUP\t-21.5\r\n";
    return "\r\n\n   127.0.0.1 2026-12-14 10:00:00\r\nM  CTAG COMPLD\r\n   EN=0   ENDESC=No error\r\n" + corpo + std::string(40, '-') +
           "\r\n;\r\n";
}

// Seconds for one TL1 listing read in pieces of `pedaco` bytes (0: at once).
double Tl1(const std::string& resposta, size_t pedaco, size_t& linhas) {
    const std::string login = "\r\n\n   127.0.0.1\r\nM  CTAG COMPLD\r\n   EN=0\r\n;\r\n";
    auto roteiro = std::make_unique<TransporteRoteiro>();
    roteiro->aoEnviar = [&](TransporteRoteiro& r, const std::string& enviado) {
        if (enviado.rfind("LST", 0) == 0) EmPedacos(r, resposta, pedaco ? pedaco : resposta.size());
        else r.Dados(login);  // LOGIN, SHAKEHAND: completed
    };
    tl1::TTL1 s(std::move(roteiro));
    s.DadosConexao = {"olt-nms", 3337, "tl1", "pw", "127.0.0.31"};
    s.ExecutaComando("SHAKEHAND:::CTAG::;", "", 5000, 1);  // logged in before the clock starts
    auto t0 = Relogio::now();
    bool ok = s.ExecutaComando("LST-ONU::OLTID=[OLT]:CTAG::;", "ONUID", 60000, 1);
    double seg = std::chrono::duration<double>(Relogio::now() - t0).count();
    linhas = ok ? s.Retorno.Linhas() : 0;
    return seg;
}

std::string SaidaCli() {
    std::string s;
    for (int i = 0; s.size() < kTamanho; ++i)
        s += " " + std::to_string(i % 16) + "   " + std::to_string(i % 8) + "   " + std::to_string(i % 128) + "   FHTT" +
             std::to_string(100000 + i) + "   online   -21.50 dBm\r\n";
    return s;
}

// Seconds for one command-line answer read in pieces of `pedaco` bytes (0: at once), the
// login dialogue and the directory change answered by the script.
double Cli(const std::string& saida, size_t pedaco, size_t& linhas) {
    auto roteiro = std::make_unique<TransporteRoteiro>();
    roteiro->Dados("Login: ");
    roteiro->aoEnviar = [&](TransporteRoteiro& r, const std::string& e) {
        if (e == "admin\r") r.Dados("admin\r\nPassword: ");
        else if (e == "adminpw\r") r.Dados("\r\nUser> ");
        else if (e == "ENABLE\r") r.Dados("ENABLE\r\nPassword: ");
        else if (e == "enablepw\r") r.Dados("\r\nOLT# ");
        else if (e == "version\r") r.Dados("version\r\nsystem device version is:VR3.2\r\nOLT# ");
        else if (e.rfind("cd ..\r", 0) == 0) {
            const std::string ultimo = e.substr(e.rfind("cd ") + 3, e.size() - e.rfind("cd ") - 4);
            r.Dados(ultimo == ".." ? "\r\nOLT# " : "\r\nOLT\\" + ultimo + "# ");
        }
        else if (e == "show onu list\r") EmPedacos(r, "show onu list\r\n" + saida + "OLT\\onu# ", pedaco ? pedaco : saida.size() + 64);
        else r.Dados(e.substr(0, e.size() - 1) + "\r\nOLT\\service# ");
    };
    cli::TCLI s(std::move(roteiro));
    s.DadosConexao = {"olt-lab", 23, "admin", "adminpw", "enablepw"};
    std::string erro;
    s.TestaConexao(erro);
    s.ExecutaComando("onu", "show version", 2000);  // in the directory before the clock starts
    auto t0 = Relogio::now();
    bool ok = s.ExecutaComando("onu", "show onu list", 60000);
    double seg = std::chrono::duration<double>(Relogio::now() - t0).count();
    linhas = ok ? s.FRetorno.size() : 0;
    return seg;
}

void Relatar(const char* nome, size_t bytes, double inteiro, size_t lInteiro, double pedacos, size_t lPedacos) {
    std::printf("%s, %.1f MB reply (%zu lines at once, %zu in pieces)\n", nome, bytes / 1048576.0, lInteiro, lPedacos);
    std::printf("  read at once                 %8.3f s\n", inteiro);
    std::printf("  read in %zu-byte pieces    %8.3f s\n", kSegmento, pedacos);
    std::printf("  ratio                        %8.2f   (goal <= 1.50)\n", pedacos / inteiro);
}

// The best of a few runs: the machine may be busy with other work.
template <class F>
double Melhor(F f) {
    double melhor = 1e9;
    for (int i = 0; i < 5; ++i) melhor = std::min(melhor, f());
    return melhor;
}

}  // namespace

int main() {
    const std::string tl1 = ListagemTl1();
    size_t l1 = 0, l2 = 0;
    double inteiro = Melhor([&] { return Tl1(tl1, 0, l1); });
    double pedacos = Melhor([&] { return Tl1(tl1, kSegmento, l2); });
    Relatar("TL1 listing", tl1.size(), inteiro, l1, pedacos, l2);

    const std::string cli = SaidaCli();
    inteiro = Melhor([&] { return Cli(cli, 0, l1); });
    pedacos = Melhor([&] { return Cli(cli, kSegmento, l2); });
    Relatar("Command-line answer", cli.size(), inteiro, l1, pedacos, l2);
    return 0;
}
