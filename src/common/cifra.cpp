#include "common/cifra.hpp"

#include "common/codepage.hpp"
#include "common/parametros.hpp"
#include "common/texto.hpp"

#include <memory>
#include <random>
#include <stdexcept>

namespace orvalis {

namespace {

int ValorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A pair (or the single digit left at an odd end) as a number; empty or non-hex raises.
int LerHex(std::string_view par) {
    if (par.empty()) throw std::invalid_argument("'' is not a valid integer value");
    int v = 0;
    for (char c : par) {
        int d = ValorHex(c);
        if (d < 0) throw std::invalid_argument("'" + std::string(par) + "' is not a valid integer value");
        v = v * 16 + d;
    }
    return v;
}

void EscreverHex(std::string& saida, unsigned v) {
    static constexpr char kDigitos[] = "0123456789ABCDEF";
    saida += kDigitos[(v >> 4) & 0xF];
    saida += kDigitos[v & 0xF];
}

unsigned ByteAleatorio() {
    // made by the first call on a thread: held in every thread's static storage, its 5 kB would
    // be resident in each of the server's threads, most of which never cipher anything
    thread_local std::unique_ptr<std::mt19937> gerador;
    if (!gerador) gerador = std::make_unique<std::mt19937>(std::random_device{}());
    return std::uniform_int_distribution<unsigned>(0, 255)(*gerador);
}

}  // namespace

std::string CifraTexto(std::string_view modo, std::string_view texto, std::string_view chave) {
    if (chave.empty()) throw std::invalid_argument("chave de cifra vazia");
    size_t p = 0;
    // Advances once per text byte and wraps at the key's end; the random first byte uses no key
    // byte, which keeps both modes in step.
    auto proximaChave = [&]() -> unsigned {
        unsigned k = static_cast<unsigned char>(chave[p]);
        p = (p + 1) % chave.size();
        return k;
    };
    std::string saida;
    if (IgualSemCaixa(modo, "E")) {
        unsigned r = ByteAleatorio();
        saida.reserve(2 + 2 * texto.size());
        EscreverHex(saida, r);
        for (unsigned char c : texto) {
            // With r = 250, c = 65 and key byte 33: 315 % 255 = 60, and 60 ^ 33 = 29 is written
            // and becomes the next r.
            unsigned v = ((r + c) % 255) ^ proximaChave();
            EscreverHex(saida, v);
            r = v;
        }
    } else if (IgualSemCaixa(modo, "D")) {
        int r = LerHex(texto.substr(0, 2));
        size_t pos = 2;
        do {  // the first pair is read even when the text ends before it
            // The bounds test matters for a one-digit text, where substr(2) would raise
            // std::out_of_range instead of LerHex's std::invalid_argument.
            int v = LerHex(pos < texto.size() ? texto.substr(pos, 2) : std::string_view());
            int t = v ^ int(proximaChave());
            // Undoes the modular sum: r = 250 and t = 60 give 60 + 255 - 250 = 65.
            int c = r < t ? t - r : t + 255 - r;
            saida += static_cast<char>(c);
            r = v;
            pos += 2;
        } while (pos < texto.size());
    }
    return saida;
}

std::string Cifra::Cifrar(std::string_view texto) const {
    try {
        return CifraTexto("E", CifraTexto("E", texto, chave_), chave_);
    } catch (...) {
        return {};
    }
}

std::string Cifra::Decifrar(std::string_view texto) const {
    try {
        std::string plano = CifraTexto("D", CifraTexto("D", texto, chave_), chave_);
        // Texts stored by older installations hold one byte per Latin-1 character.
        return Utf8Valido(plano) ? plano : Latin1ParaUtf8(plano);
    } catch (...) {
        return {};
    }
}

namespace {
std::unique_ptr<Cifra> g_cifra = std::make_unique<Cifra>(std::string(kChaveCifraPadrao));
}

// Destroys the former instance, so a reference from CifraPadrao must not be kept across this call.
void DefinirChaveCifra(std::string chave) {
    g_cifra = std::make_unique<Cifra>(chave.empty() ? std::string(kChaveCifraPadrao) : std::move(chave));
}

const Cifra& CifraPadrao() { return *g_cifra; }

}  // namespace orvalis
