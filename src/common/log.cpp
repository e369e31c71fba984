/*
 * Turns messages into dated, escaped lines and appends them to a log file. SalvarLog passes a
 * message to the ArquivoLog set as default, whose Salvar builds the line with LinhaLog and then,
 * under its mutex, has Gravar open or reopen the file and write.
 */
#include "common/log.hpp"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalis {

std::string LinhaLog(std::string_view mensagem, std::chrono::system_clock::time_point quando) {
    std::time_t t = std::chrono::system_clock::to_time_t(quando);
    // the prefix changes once a second: formatted again only then (localtime_r takes a
    // process-wide lock)
    thread_local std::time_t segundo = -1;
    thread_local char prefixo[64];
    if (t != segundo) {
        std::tm tm{};
        localtime_r(&t, &tm);
        std::strftime(prefixo, sizeof prefixo, "%d/%m/%Y às %H:%M:%S -> ", &tm);
        segundo = t;
    }
    std::string linha(prefixo);
    // Lengths are bytes of the message before escaping: one of 5000 bytes keeps 4096 and ends with
    // "(+904 bytes)".
    const size_t cortado = mensagem.size() > kMaxMensagemLog ? mensagem.size() - kMaxMensagemLog : 0;
    mensagem = mensagem.substr(0, kMaxMensagemLog);
    linha.reserve(linha.size() + mensagem.size() + 32);
    // Messages quote values from callers and devices: a control character never reaches the
    // file as itself, so no value can end the line and forge the next one.
    for (char c : mensagem) {
        // Where char is signed, the bytes of accented letters are negative and would pass for
        // control characters below 0x20.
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

ArquivoLog::~ArquivoLog() {
    if (fd_ >= 0) ::close(fd_);
}

void ArquivoLog::Gravar(const std::string& linha) {
    struct stat st {};
    if (fd_ >= 0) {
        const auto agora = std::chrono::steady_clock::now();
        if (agora >= proximaConferencia_) {
            proximaConferencia_ = agora + conferencia_;
            // Device and inode together identify a file, so a new file under the same path is
            // noticed too.
            if (::stat(caminho_.c_str(), &st) != 0 || st.st_dev != dispositivo_ || st.st_ino != inode_) {
                ::close(fd_);
                fd_ = -1;
            }
        }
    }
    if (fd_ < 0) {
        // O_APPEND puts each write at the current end of the file, even with another process
        // writing to it.
        fd_ = ::open(caminho_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            // The line is lost, but fd_ stays -1, so the next one tries to open the file again.
            return;
        }
        dispositivo_ = st.st_dev;
        inode_ = st.st_ino;
        proximaConferencia_ = std::chrono::steady_clock::now() + conferencia_;
    }
    const char* p = linha.data();
    size_t resta = linha.size();
    while (resta > 0) {
        ssize_t n = ::write(fd_, p, resta);
        // A write may be interrupted or take only part of the line; the loop goes on from the
        // first unwritten byte.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        resta -= size_t(n);
    }
}

void ArquivoLog::Salvar(std::string_view mensagem) noexcept {
    // Nothing may escape a noexcept function, or the process would end.
    try {
        std::string linha = LinhaLog(mensagem, std::chrono::system_clock::now());
        std::lock_guard trava(mutex_);
        Gravar(linha);
    } catch (...) {
    }
}

namespace {
// Not owned: the log must outlive its use here, or be replaced through DefinirLogPadrao before it
// is destroyed.
std::atomic<ArquivoLog*> g_logPadrao{nullptr};
}

void DefinirLogPadrao(ArquivoLog* log) { g_logPadrao.store(log); }

void SalvarLog(std::string_view mensagem) noexcept {
    if (ArquivoLog* log = g_logPadrao.load()) log->Salvar(mensagem);
}

}  // namespace orvalis
