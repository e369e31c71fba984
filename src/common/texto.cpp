#include "common/texto.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace orvalis {

namespace {
char Baixa(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char Alta(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
// In UTF-8, continuation bytes have the form 10xxxxxx: "ç" is C3 A7, and only A7 passes.
bool Continuacao(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

size_t ContarCaracteres(std::string_view texto) {
    return size_t(std::count_if(texto.begin(), texto.end(), [](char c) { return !Continuacao(c); }));
}

std::string_view PrimeirosCaracteres(std::string_view texto, size_t n) {
    size_t fim = 0;
    for (size_t contados = 0; fim < texto.size() && contados < n; ++contados) {
        ++fim;
        while (fim < texto.size() && Continuacao(texto[fim])) ++fim;
    }
    return texto.substr(0, fim);
}

std::string_view UltimosCaracteres(std::string_view texto, size_t n) {
    size_t inicio = texto.size();
    for (size_t contados = 0; inicio > 0 && contados < n; ++contados) {
        // Steps back to the byte that starts the character, so a sequence counts once and is not
        // split.
        do --inicio;
        while (inicio > 0 && Continuacao(texto[inicio]));
    }
    return texto.substr(inicio);
}

bool IgualSemCaixa(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Baixa(x) == Baixa(y); });
}

bool MenorSemCaixa::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(Baixa(x)) < static_cast<unsigned char>(Baixa(y));
    });
}

std::string Maiusculas(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), Alta);
    return r;
}

std::string Minusculas(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), Baixa);
    return r;
}

std::string_view Aparar(std::string_view s) {
    // Compared as unsigned, because UTF-8 bytes above 127 would be negative as signed char and be
    // trimmed as blanks.
    auto branco = [](char c) { return static_cast<unsigned char>(c) < 33; };
    while (!s.empty() && branco(s.front())) s.remove_prefix(1);
    while (!s.empty() && branco(s.back())) s.remove_suffix(1);
    return s;
}

bool Contem(std::string_view texto, std::string_view parte) { return texto.find(parte) != std::string_view::npos; }

std::vector<std::string> Dividir(std::string_view texto, char separador) {
    std::vector<std::string> partes;
    size_t inicio = 0;
    for (;;) {
        size_t fim = texto.find(separador, inicio);
        // On the last part fim is npos and the huge length is cut to the end of the text. "a,,b"
        // gives three parts, and empty text gives one empty part.
        partes.emplace_back(texto.substr(inicio, fim - inicio));
        if (fim == std::string_view::npos) break;
        inicio = fim + 1;
    }
    return partes;
}

std::vector<std::string> Linhas(std::string_view texto) {
    std::vector<std::string> linhas;
    std::string atual;
    for (size_t i = 0; i < texto.size(); ++i) {
        char c = texto[i];
        if (c == '\r' || c == '\n') {
            linhas.push_back(std::move(atual));
            atual.clear();
            if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
        } else {
            atual += c;
        }
    }
    // Added even when empty, so a text that ends in a line break gives an empty last line.
    linhas.push_back(std::move(atual));
    return linhas;
}

bool ParaInteiro(std::string_view texto, long long& valor) {
    if (!texto.empty() && texto.front() == '+') texto.remove_prefix(1);
    if (texto.empty()) return false;
    // from_chars takes no leading "+", hence the step above. It may store a number even when the
    // answer is false: "12x" leaves 12 in valor.
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return erro == std::errc() && fim == texto.data() + texto.size();
}

std::string HoraLocal() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char hora[16];
    std::strftime(hora, sizeof hora, "%H:%M:%S", &tm);
    return hora;
}

std::string Formatar(const char* formato, ...) {
    va_list args;
    va_start(args, formato);
    va_list copia;
    va_copy(copia, args);
    // The first pass only measures, and it uses up its argument list, so it works on a copy.
    int n = std::vsnprintf(nullptr, 0, formato, copia);
    va_end(copia);
    std::string r(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(r.data(), r.size() + 1, formato, args);
    va_end(args);
    return r;
}

}  // namespace orvalis
