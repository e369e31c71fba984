#pragma once
// The program log: one whole line per call, appended, never rewriting the file.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace orvalis {

// Lines from many threads are written in batches: a thread that finds another one writing
// leaves its line to that writer and waits for it, so a burst costs a few write() calls instead
// of one per line. Every call returns once its line is in the file. The file stays open between
// lines and is opened again when its path no longer names it (removed or rotated away).
class ArquivoLog {
public:
    explicit ArquivoLog(std::filesystem::path caminho) : caminho_(std::move(caminho)) {}
    ~ArquivoLog();
    ArquivoLog(const ArquivoLog&) = delete;
    ArquivoLog& operator=(const ArquivoLog&) = delete;
    const std::filesystem::path& Caminho() const { return caminho_; }
    // Appends the message with its time prefix. Never raises; a failure loses the line
    // (a missing logs folder means no log at all).
    void Salvar(std::string_view mensagem) noexcept;

private:
    void Gravar(const std::string& lote);  // by the one thread writing at a time

    std::filesystem::path caminho_;
    std::mutex mutex_;
    std::condition_variable gravado_;
    std::string pendente_;       // lines waiting for the writer
    unsigned long long enfileiradas_ = 0, gravadas_ = 0;
    bool gravando_ = false;
    // the open file and what it was when opened, to notice it was removed or replaced
    int fd_ = -1;
    unsigned long long dispositivo_ = 0, inode_ = 0;
};

// The longest message a line keeps; the rest is cut and its size noted.
inline constexpr size_t kMaxMensagemLog = 4096;
// "dd/mm/yyyy às hh:mm:ss -> " + message, ending with CR LF. Control characters of the
// message (line breaks included) are written escaped ("\r", "\n", "\x1b"), so every call
// is exactly one line.
std::string LinhaLog(std::string_view mensagem, std::chrono::system_clock::time_point quando);

// The process-wide log that SalvarLog writes to (none until a program sets it).
void DefinirLogPadrao(ArquivoLog* log);
void SalvarLog(std::string_view mensagem) noexcept;

}  // namespace orvalis
