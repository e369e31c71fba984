#pragma once
// The program log: one whole line per call, appended, never rewriting the file.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace orvalis {

// The file stays open between lines; before each line the path is checked to still name it, so
// a log removed or rotated away is created again at once.
class ArquivoLog {
public:
    // The path is looked at again at most once per `conferencia`: a log removed or rotated away
    // is created again by the first line after that (a look per line would cost a system call
    // per line, more than the write itself).
    explicit ArquivoLog(std::filesystem::path caminho, std::chrono::milliseconds conferencia = std::chrono::seconds(1))
        : caminho_(std::move(caminho)), conferencia_(conferencia) {}
    ~ArquivoLog();
    ArquivoLog(const ArquivoLog&) = delete;
    ArquivoLog& operator=(const ArquivoLog&) = delete;
    const std::filesystem::path& Caminho() const { return caminho_; }
    // Appends the message with its time prefix. Never raises; a failure loses the line
    // (a missing logs folder means no log at all).
    void Salvar(std::string_view mensagem) noexcept;

private:
    void Gravar(const std::string& linha);  // under mutex_

    std::filesystem::path caminho_;
    std::mutex mutex_;
    // the open file and what it was when opened, to notice it was removed or replaced
    int fd_ = -1;
    unsigned long long dispositivo_ = 0, inode_ = 0;
    const std::chrono::milliseconds conferencia_;
    std::chrono::steady_clock::time_point proximaConferencia_{};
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
