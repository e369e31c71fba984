#pragma once
// Small text helpers shared by every program.
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

// ASCII case-insensitive comparison (identifiers, keys and file names are ASCII).
bool IgualSemCaixa(std::string_view a, std::string_view b);
// The ASCII case-insensitive order, for maps looked up by a name as sent (no lowered copy).
struct MenorSemCaixa {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
std::string Maiusculas(std::string_view s);
std::string Minusculas(std::string_view s);
// Removes leading and trailing characters below code 33.
std::string_view Aparar(std::string_view s);
bool Contem(std::string_view texto, std::string_view parte);
std::vector<std::string> Dividir(std::string_view texto, char separador);
// Splits on CR LF, LF or a lone CR.
std::vector<std::string> Linhas(std::string_view texto);
// Whole-text decimal integer (optional sign); false when the text is not exactly an integer.
bool ParaInteiro(std::string_view texto, long long& valor);
// UTF-8 text by characters, not bytes (a character is a byte that does not continue a sequence).
size_t ContarCaracteres(std::string_view texto);
// The first / last `n` characters; the whole text when it is shorter.
std::string_view PrimeirosCaracteres(std::string_view texto, size_t n);
std::string_view UltimosCaracteres(std::string_view texto, size_t n);
// The local time as "hh:mm:ss".
std::string HoraLocal();
// Formats with printf semantics into a std::string.
std::string Formatar(const char* formato, ...) __attribute__((format(printf, 1, 2)));

}  // namespace orvalis
