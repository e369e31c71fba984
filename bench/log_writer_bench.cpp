// Log writer throughput with 8 threads on a 10 MB log: the appending writer against a writer
// that loads and rewrites the whole file for every line, both measured in this run.
#include "common/log.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kThreads = 8;

void PrepararArquivo(const fs::path& p) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    std::string linha = "01/01/2026 às 00:00:00 -> " + std::string(90, 'x') + "\r\n";
    for (size_t total = 0; total < 10 * 1024 * 1024; total += linha.size()) f << linha;
}

// The whole-file writer: read every line, add one, write everything back.
void SalvarReescrevendo(const fs::path& p, std::mutex& m, const std::string& msg) {
    std::lock_guard trava(m);
    std::string conteudo;
    {
        std::ifstream in(p, std::ios::binary);
        conteudo.assign(std::istreambuf_iterator<char>(in), {});
    }
    conteudo += orvalis::LinhaLog(msg, std::chrono::system_clock::now());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << conteudo;
}

template <class Escrever>
double LinhasPorSegundo(int linhasPorThread, Escrever escrever) {
    auto inicio = std::chrono::steady_clock::now();
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < linhasPorThread; ++i) escrever("thread " + std::to_string(t) + " linha " + std::to_string(i));
        });
    for (auto& t : ts) t.join();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    return kThreads * linhasPorThread / s;
}

}  // namespace

int main() {
    fs::path pasta = fs::temp_directory_path() / ("orvalis-bench-log-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    fs::path a = pasta / "append.log", r = pasta / "rewrite.log";
    PrepararArquivo(a);
    PrepararArquivo(r);

    orvalis::ArquivoLog log(a);
    double nosso = LinhasPorSegundo(5000, [&](const std::string& m) { log.Salvar(m); });
    std::mutex m;
    double reescrita = LinhasPorSegundo(5, [&](const std::string& msg) { SalvarReescrevendo(r, m, msg); });

    std::printf("log writer, %d threads, 10 MB log\n", kThreads);
    std::printf("  appending writer:     %12.0f lines/s\n", nosso);
    std::printf("  rewrite-whole-file:   %12.1f lines/s\n", reescrita);
    std::printf("  ratio (append/rewrite): %.0fx\n", nosso / reescrita);
    fs::remove_all(pasta);
}
