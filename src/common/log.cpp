#include "common/log.hpp"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace orvalis {

std::string LinhaLog(std::string_view mensagem, std::chrono::system_clock::time_point quando) {
    std::time_t t = std::chrono::system_clock::to_time_t(quando);
    std::tm tm{};
    localtime_r(&t, &tm);
    char prefixo[64];
    std::strftime(prefixo, sizeof prefixo, "%d/%m/%Y às %H:%M:%S -> ", &tm);
    std::string linha(prefixo);
    const size_t cortado = mensagem.size() > kMaxMensagemLog ? mensagem.size() - kMaxMensagemLog : 0;
    mensagem = mensagem.substr(0, kMaxMensagemLog);
    linha.reserve(linha.size() + mensagem.size() + 32);
    // Messages quote values from callers and devices: a control character never reaches the
    // file as itself, so no value can end the line and forge the next one.
    for (char c : mensagem) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r') linha += "\\r";
        else if (c == '\n') linha += "\\n";
        else if (c == '\t') linha += "\\t";
        else if (u < 0x20 || u == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            linha += hex;
        } else {
            linha += c;
        }
    }
    if (cortado) linha += " …(+" + std::to_string(cortado) + " bytes)";
    linha += "\r\n";
    return linha;
}

void ArquivoLog::Salvar(std::string_view mensagem) noexcept {
    try {
        std::string linha = LinhaLog(mensagem, std::chrono::system_clock::now());
        std::lock_guard trava(mutex_);
        int fd = ::open(caminho_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
        if (fd < 0) return;
        const char* p = linha.data();
        size_t resta = linha.size();
        while (resta > 0) {
            ssize_t n = ::write(fd, p, resta);
            if (n <= 0) break;
            p += n;
            resta -= size_t(n);
        }
        ::close(fd);
    } catch (...) {
    }
}

namespace {
std::atomic<ArquivoLog*> g_logPadrao{nullptr};
}

void DefinirLogPadrao(ArquivoLog* log) { g_logPadrao.store(log); }

void SalvarLog(std::string_view mensagem) noexcept {
    if (ArquivoLog* log = g_logPadrao.load()) log->Salvar(mensagem);
}

}  // namespace orvalis
