#pragma once
// The program log: one whole line per call, appended, never rewriting the file.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace orvalis {

class ArquivoLog {
public:
    explicit ArquivoLog(std::filesystem::path caminho) : caminho_(std::move(caminho)) {}
    const std::filesystem::path& Caminho() const { return caminho_; }
    // Appends the message with its time prefix. Never raises; a failure loses the line
    // (a missing logs folder means no log at all).
    void Salvar(std::string_view mensagem) noexcept;

private:
    std::filesystem::path caminho_;
    std::mutex mutex_;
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
