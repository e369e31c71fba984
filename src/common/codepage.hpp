#pragma once
// Conversion between the single-byte text of device protocols and the UTF-8 used inside.
#include <string>
#include <string_view>

namespace orvalis {

class CodePage {
public:
    explicit CodePage(std::string nome = "WINDOWS-1252") : nome_(std::move(nome)) {}
    const std::string& Nome() const { return nome_; }
    // Device bytes to UTF-8. A byte the code page leaves undefined keeps its own code point.
    std::string ParaUtf8(std::string_view bytes) const;
    // UTF-8 to device bytes. A character the code page cannot hold becomes "?".
    std::string DeUtf8(std::string_view texto) const;

private:
    std::string nome_;
};

bool Utf8Valido(std::string_view s);
std::string Latin1ParaUtf8(std::string_view s);

}  // namespace orvalis
