#include "common/codepage.hpp"

#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>
#include <stdexcept>

namespace orvalis {

namespace {

class Conversor {
public:
    Conversor(const std::string& para, const std::string& de) : cd_(iconv_open(para.c_str(), de.c_str())) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("Conversão de texto não suportada: " + de + " -> " + para);
    }
    ~Conversor() { iconv_close(cd_); }
    Conversor(const Conversor&) = delete;
    Conversor& operator=(const Conversor&) = delete;

    // Converts what it can; on an invalid sequence calls `falha` with the rest of the input,
    // which answers how many input bytes to skip and appends its replacement. With `incompleto`,
    // a character the input ends in the middle of is left there instead.
    template <class Falha>
    std::string Converter(std::string_view entrada, Falha falha, std::string* incompleto = nullptr) {
        std::string saida;
        char* in = const_cast<char*>(entrada.data());
        size_t inLeft = entrada.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            size_t r = iconv(cd_, &in, &inLeft, &out, &outLeft);
            saida.append(buffer, size_t(out - buffer));
            if (r == size_t(-1) && errno == EINVAL && incompleto && inLeft <= kMaximoIncompleto) {
                incompleto->assign(in, inLeft);
                break;
            }
            if (r == size_t(-1) && errno != E2BIG) {
                size_t pular = falha(std::string_view(in, inLeft), saida);
                in += pular;
                inLeft -= pular;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return saida;
    }

    // the longest start of a character kept for the next piece (UTF-8 and GB18030 need 3)
    static constexpr size_t kMaximoIncompleto = 8;

private:
    iconv_t cd_;
};

void AcrescentarUtf8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
}

size_t TamanhoSequenciaUtf8(std::string_view s) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    size_t i = 1;
    while (i < n && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

bool SoAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Whether the code page writes the 128 ASCII characters as their own bytes (every code page a
// device speaks does; UTF-16 or EBCDIC would not). Found once per name, when a CodePage is made:
// opening a converter costs far more than converting a line.
bool AsciiCompativel(const std::string& nome) {
    static std::mutex mutex;
    static std::map<std::string, bool> conhecidos;
    std::lock_guard trava(mutex);
    if (auto it = conhecidos.find(nome); it != conhecidos.end()) return it->second;
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii += char(c);
    bool compativel = false;
    try {
        compativel = Conversor("UTF-8", nome).Converter(ascii, [](std::string_view, std::string&) { return size_t(1); }) == ascii &&
                     Conversor(nome, "UTF-8").Converter(ascii, [](std::string_view, std::string&) { return size_t(1); }) == ascii;
    } catch (const std::exception&) {  // unknown: every conversion reports it
    }
    return conhecidos[nome] = compativel;
}

}  // namespace

CodePage::CodePage(std::string nome) : nome_(std::move(nome)), asciiProprio_(AsciiCompativel(nome_)) {}

std::string CodePage::ParaUtf8(std::string_view bytes) const { return Converter(bytes, nullptr); }

std::string CodePage::ParaUtf8(std::string_view bytes, std::string& incompleto) const {
    std::string juntos = std::move(incompleto);
    incompleto.clear();
    juntos += bytes;
    return Converter(juntos, &incompleto);
}

std::string CodePage::Converter(std::string_view bytes, std::string* incompleto) const {
    if (asciiProprio_ && SoAscii(bytes)) return std::string(bytes);
    Conversor c("UTF-8", nome_);
    std::string r = c.Converter(
        bytes,
        [](std::string_view resto, std::string& saida) {
            AcrescentarUtf8(saida, static_cast<unsigned char>(resto[0]));
            return size_t(1);
        },
        incompleto);
    if (Utf8Valido(r)) return r;
    // glibc reading UTF-8 lets the obsolete five- and six-byte forms through as they are: each
    // byte of what is still not well-formed keeps its own code point, as an undefined byte does
    std::string valido;
    for (size_t i = 0, n; i < r.size(); i += n) {
        if ((n = SequenciaUtf8(r, i)) != 0) valido.append(r, i, n);
        else AcrescentarUtf8(valido, static_cast<unsigned char>(r[i])), n = 1;
    }
    return valido;
}

std::string CodePage::DeUtf8(std::string_view texto) const {
    if (asciiProprio_ && SoAscii(texto)) return std::string(texto);
    Conversor c(nome_, "UTF-8");
    return c.Converter(texto, [](std::string_view resto, std::string& saida) {
        saida += '?';
        return TamanhoSequenciaUtf8(resto);
    });
}

std::optional<std::string> CodePage::DeUtf8Exato(std::string_view texto) const {
    if (asciiProprio_ && SoAscii(texto)) return std::string(texto);
    if (!Utf8Valido(texto)) return std::nullopt;
    iconv_t cd = iconv_open(nome_.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("Conversão de texto não suportada: UTF-8 -> " + nome_);
    std::string saida;
    char* in = const_cast<char*>(texto.data());
    size_t inLeft = texto.size();
    bool exato = true;
    // the final call (no input) lets a stateful code page close its shift state
    for (bool fim = false; exato;) {
        char buffer[1024];
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = fim ? iconv(cd, nullptr, nullptr, &out, &outLeft) : iconv(cd, &in, &inLeft, &out, &outLeft);
        saida.append(buffer, size_t(out - buffer));
        if (r == size_t(-1) && errno == E2BIG) continue;
        // an error, or a character written "irreversibly" (iconv's count of approximations)
        if (r != 0) exato = false;
        if (fim) break;
        if (inLeft == 0) fim = true;
    }
    iconv_close(cd);
    if (!exato) return std::nullopt;
    // iconv does not count every approximation: SHIFT_JIS writes "~" and "\\" as the bytes that
    // read back as U+203E and U+00A5. Exact means the device reads back the very text.
    if (ParaUtf8(saida) != texto) return std::nullopt;
    return saida;
}

size_t SequenciaUtf8(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    size_t n = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    unsigned long cp = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    static constexpr unsigned long kMinimo[] = {0, 0, 0x80, 0x800, 0x10000};
    return cp >= kMinimo[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) ? n : 0;
}

bool Utf8Valido(std::string_view s) {
    for (size_t i = 0, n; i < s.size(); i += n)
        if ((n = SequenciaUtf8(s, i)) == 0) return false;
    return true;
}

std::string Utf8Saneado(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (size_t n = SequenciaUtf8(s, i)) {
            r.append(s.substr(i, n));
            i += n;
        } else {
            r += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return r;
}

std::string Latin1ParaUtf8(std::string_view s) {
    std::string r;
    for (unsigned char c : s) AcrescentarUtf8(r, c);
    return r;
}

}  // namespace orvalis
