// Log writer throughput: 8 threads append lines to one log through ArquivoLog, against the
// physical limit measured in the same run: the same threads writing the same lines, already
// formatted, with one write() each on a descriptor opened once with O_APPEND. Passes alternate
// (writer, bare loop, writer, ...) so that a busy machine weighs on both alike.
#include "common/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kThreads = 8;
constexpr int kLinhas = 20000;  // per thread and pass
constexpr int kPassadas = 3;

std::string Mensagem(int t, int i) {
    return "Chamada OltsListar de bench (127.0.0.1) thread " + std::to_string(t) + " linha " + std::to_string(i) +
           " concluída em 3 ms";
}

template <class Escrever>
double LinhasPorSegundo(Escrever escrever) {
    auto inicio = std::chrono::steady_clock::now();
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < kLinhas; ++i) escrever(t, i);
        });
    for (auto& t : ts) t.join();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    return kThreads * kLinhas / s;
}

}  // namespace

int main() {
    fs::path pasta = fs::temp_directory_path() / ("orvalis-bench-log-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    // the callers' messages, and the bare loop's lines (exactly what the writer writes), prepared
    // beforehand
    std::vector<std::vector<std::string>> mensagens(kThreads), linhas(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLinhas; ++i) {
            mensagens[t].push_back(Mensagem(t, i));
            linhas[t].push_back(orvalis::LinhaLog(mensagens[t].back(), std::chrono::system_clock::now()));
        }

    double melhorNosso = 0, melhorBruto = 0, somaNosso = 0, somaBruto = 0;
    std::printf("log writer, %d threads x %d lines per pass\n", kThreads, kLinhas);
    for (int p = 0; p < kPassadas; ++p) {
        fs::remove(pasta / "writer.log");
        fs::remove(pasta / "bare.log");
        double nosso;
        {
            orvalis::ArquivoLog log(pasta / "writer.log");
            nosso = LinhasPorSegundo([&](int t, int i) { log.Salvar(mensagens[t][i]); });
        }
        int fd = ::open((pasta / "bare.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
        double bruto = LinhasPorSegundo([&](int t, int i) {
            const std::string& l = linhas[t][i];
            if (::write(fd, l.data(), l.size()) != ssize_t(l.size())) std::perror("write");
        });
        ::close(fd);
        if (fs::file_size(pasta / "writer.log") < fs::file_size(pasta / "bare.log") * 9 / 10)
            std::printf("  warning: the writer's log is shorter than the bare loop's\n");
        std::printf("  pass %d: writer %10.0f lines/s   bare O_APPEND loop %10.0f lines/s   ratio %.2f\n", p + 1, nosso, bruto,
                    nosso / bruto);
        somaNosso += nosso;
        somaBruto += bruto;
        melhorNosso = std::max(melhorNosso, nosso);
        melhorBruto = std::max(melhorBruto, bruto);
    }
    std::printf("  mean:   writer %10.0f lines/s   bare O_APPEND loop %10.0f lines/s   ratio %.2f (best %.2f)\n",
                somaNosso / kPassadas, somaBruto / kPassadas, somaNosso / somaBruto, melhorNosso / melhorBruto);
    fs::remove_all(pasta);
}
