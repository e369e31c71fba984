#pragma once
// Conversion between the single-byte text of device protocols and the UTF-8 used inside.
#include <optional>
#include <string>
#include <string_view>

namespace orvalis {

class CodePage {
public:
    explicit CodePage(std::string nome = "WINDOWS-1252");
    const std::string& Nome() const { return nome_; }
    // Device bytes to UTF-8. A byte the code page leaves undefined keeps its own code point.
    std::string ParaUtf8(std::string_view bytes) const;
    // Device bytes that arrive in pieces: `incompleto` holds the start of a character the last
    // piece cut off, which goes before these bytes, and keeps in turn the start of a character
    // these bytes end with (a few bytes at most), so a character split between two reads is
    // not read as two wrong ones. Empty it where a new stream of bytes begins.
    std::string ParaUtf8(std::string_view bytes, std::string& incompleto) const;
    // UTF-8 to device bytes. A character the code page cannot hold becomes "?".
    std::string DeUtf8(std::string_view texto) const;
    // UTF-8 to device bytes, exactly: nothing when the text is not valid UTF-8 or holds a
    // character the code page cannot hold. What goes to a device goes through this, so a
    // character never turns into "?" (or anything else) on the way.
    std::optional<std::string> DeUtf8Exato(std::string_view texto) const;

private:
    // Device bytes to UTF-8, keeping a cut-off last character in `incompleto` when one is given.
    std::string Converter(std::string_view bytes, std::string* incompleto) const;

    std::string nome_;
    bool asciiProprio_;  // ASCII is written as itself: ASCII text passes unconverted
};

// The length of the well-formed UTF-8 sequence at s[i] (no overlong form, surrogate or code
// point past U+10FFFF), or 0.
size_t SequenciaUtf8(std::string_view s, size_t i);
// Every sequence of the text is well-formed.
bool Utf8Valido(std::string_view s);
// The text with every invalid UTF-8 sequence (stray continuation bytes, truncated or overlong
// sequences, surrogates, code points above U+10FFFF) replaced by U+FFFD.
std::string Utf8Saneado(std::string_view s);
std::string Latin1ParaUtf8(std::string_view s);

}  // namespace orvalis
