// refinor: compacts the installation's database by a backup and a restore.
//   refinor             the window: one button, the progress and the result
//   refinor --console   the same work on a terminal (servers without a display); exits 0 on
//                       success and 1 on failure
#include "refinor/janela.hpp"
#include "refinor/otimizador.hpp"

#include <QApplication>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

using namespace orvalis;
using namespace orvalis::refinor;

namespace {

int Console(const Otimizador& otimizador) {
    // A run stopped halfway would leave the database shut down: the console form lets it finish.
    for (int sinal : {SIGINT, SIGTERM, SIGHUP}) std::signal(sinal, SIG_IGN);
    ResultadoOtimizacao r = otimizador.Executar([](const std::string& linha) {
        std::string l = linha;
        while (!l.empty() && (l.back() == ' ' || l.back() == '\r' || l.back() == '\n')) l.pop_back();
        std::cout << l << std::endl;
    });
    (r.sucesso ? std::cout : std::cerr) << TextoResultado(r) << std::endl;
    return r.sucesso ? 0 : 1;
}

int Uso(std::ostream& saida, int codigo) {
    saida << "Uso: refinor             (janela)\n"
             "     refinor --console   (sem janela: mostra o andamento no terminal)\n";
    return codigo;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit must end in an engine error that the run recovers from, not in death.
    std::signal(SIGXFSZ, SIG_IGN);
    bool console = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--console") == 0) console = true;
        else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return Uso(std::cout, 0);
        else if (argv[i][0] == '-' && argv[i][1] == '-') return Uso(std::cerr, 2);
    }
    // Before any thread: it sets the Firebird environment of the process.
    Otimizador otimizador(Instalacao::DoExecutavel());
    if (console) return Console(otimizador);

    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::cerr << "Sem tela gráfica: use refinor --console.\n";
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(kTituloAplicacao));
    JanelaPrincipal janela(otimizador);
    janela.show();
    return app.exec();
}
