/*
 * Turns raw OLT text into pieces the parsers can use: it collapses blanks, cuts values out of a
 * line, labels words, splits lines, keeps one marked section of a list and converts between prefix
 * length and dotted mask. The functions hold no state and need no order among themselves.
 * FiltrarSecao and DividirNoMarcador change the caller's list in place; the others return a new
 * string.
 */
#include "drivers/cli/funcoes.hpp"

#include "common/texto.hpp"

namespace orvalis::cli {

std::string JuntarLinhas(const std::string& texto) {
    std::string r;
    for (char c : texto) {
        // Each run of blanks, CR and LF becomes one space, so "a\r\n b" gives "a b". A leading run
        // still leaves one space, and a text of blanks alone gives " ".
        if (c == ' ' || c == '\r' || c == '\n') {
            if (!r.empty() && r.back() == ' ') continue;
            r += ' ';
        } else {
            r += c;
        }
    }
    while (r.size() > 1 && r.back() == ' ') r.pop_back();
    return r;
}

std::string TextoEntre(const std::string& texto, const std::string& inicio, const std::string& fim) {
    // Both searches start at the beginning of the text, so the result is empty when the first
    // `fim` comes before the end of `inicio`.
    size_t pf = texto.find(fim), pi = texto.find(inicio);
    if (pf == std::string::npos || pi == std::string::npos) return {};
    size_t s = pi + inicio.size();
    if (pf <= s) return {};
    return texto.substr(s, pf - s);
}

std::string ValorDepoisDoisPontos(const std::string& texto) {
    auto partes = Dividir(texto, ':');
    if (partes.size() < 2) return {};
    return std::string(Aparar(partes[1]));
}

std::string FiltrarCaracteres(const std::string& texto, const std::string& conjunto) {
    std::string r;
    for (char c : texto)
        if (conjunto.find(c) != std::string::npos) r += c;
    return r;
}

std::string RemoverEspacosDuplos(std::string texto) {
    // every run of spaces becomes one, in one pass (the parsers run it on every line of a listing)
    std::string r;
    r.reserve(texto.size());
    for (char c : texto)
        if (c != ' ' || r.empty() || r.back() != ' ') r += c;
    return r;
}

void FiltrarSecao(std::vector<std::string>& linhas, const std::string& marcador) {
    const std::string fim = marcador + " end";
    bool viuInicio = false, viuFim = false;
    // Going backwards keeps the unvisited indexes valid after an erase and meets the end mark
    // first. For marker X, the lines a, X, b, "X end", c lose c, both marks and a, leaving b. With
    // no end mark the list ends up empty.
    for (size_t i = linhas.size(); i-- > 0;) {
        const std::string& l = linhas[i];
        // Tested before the plain marker, because an end line contains the marker too.
        if (Contem(l, fim)) {
            linhas.erase(linhas.begin() + long(i));
            viuFim = true;
        } else if (Contem(l, marcador)) {
            linhas.erase(linhas.begin() + long(i));
            viuInicio = true;
        } else if (viuInicio || !viuFim) {
            linhas.erase(linhas.begin() + long(i));
        }
    }
}

std::string MarcarPalavras(std::string texto, const std::vector<std::string>& palavras, const std::vector<std::string>& rotulos) {
    for (size_t i = 0; i < palavras.size() && i < rotulos.size(); ++i) {
        // The blanks around the word limit the match to whole words and are replaced with it: "a
        // Link b" with word "link" and label "1" becomes "a^@<1>^@b".
        const std::string alvo = Minusculas(" " + palavras[i] + " ");
        const std::string marca = "^@<" + rotulos[i] + ">^@";
        std::string r, baixo = Minusculas(texto);
        size_t pos = 0;
        // Positions found in the lower-case copy are used on the original, so both must have the
        // same length.
        for (size_t p; (p = baixo.find(alvo, pos)) != std::string::npos; pos = p + alvo.size()) r += texto.substr(pos, p - pos) + marca;
        texto = r + texto.substr(pos);
    }
    return texto;
}

bool DividirNoMarcador(std::vector<std::string>& linhas, const std::string& texto, const std::string& obrigatorio,
                       const std::string& marcador) {
    // Both texts are checked before anything is added, so false leaves the list as it was.
    if (!Contem(texto, obrigatorio) || !Contem(texto, marcador)) return false;
    size_t m = texto.find(marcador);
    linhas.push_back(texto.substr(0, m));
    linhas.push_back(texto.substr(m, 1000));
    return true;
}

std::string ConverterMascara(const std::string& texto) {
    // prefix n -> mask; the table runs from /32 down to /0
    auto mascara = [](int n) {
        // Shifting a 32-bit value by 32 is undefined, hence the separate case for 0. For 26 the
        // shift is 6, giving 255.255.255.192.
        uint32_t m = n == 0 ? 0 : 0xFFFFFFFFu << (32 - n);
        return Formatar("%u.%u.%u.%u", m >> 24, (m >> 16) & 255, (m >> 8) & 255, m & 255);
    };
    if (texto.size() == 1 || texto.size() == 2) {
        long long n;
        if (!ParaInteiro(texto, n) || n < 0 || n > 32) return {};  // not a prefix length
        return mascara(int(n));
    }
    for (int n = 32; n >= 0; --n)
        if (mascara(n) == texto) return std::to_string(n);
    // One above the longest prefix, so it can't be confused with a real match.
    return "33";
}

}  // namespace orvalis::cli
