/*
 * Turns templates and typed values into command text and checks what may be typed at the OLT.
 * MontarComando asks each Valor for its text, and Valor::Texto refuses bad content with ErroValor.
 * BytesDaLinha and BytesDeLogin give the bytes to send, for whole lines and for login answers. The
 * checks run on code page bytes, after conversion.
 */
#include "drivers/cli/comando.hpp"

namespace orvalis::cli {

namespace {

// The reason a text cannot be typed at the OLT as part of one line, or empty.
std::string MotivoRecusa(std::string_view texto) {
    for (char ch : texto) {
        // Read as unsigned, since an accented byte above 127 could otherwise be negative and pass
        // for a control character.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\r' || c == '\n') return "contém quebra de linha";
        if (c < 32 || c == 127) return "contém caractere de controle";
        if (c == '?') return "contém \"?\"";
    }
    return {};
}

std::string NoCodePage(const std::string& campo, std::string_view texto, const CodePage& cp) {
    auto bytes = cp.DeUtf8Exato(texto);
    if (!bytes) throw ErroValor(campo, "contém caractere que a página de código " + cp.Nome() + " não representa");
    return std::move(*bytes);
}

}  // namespace

Valor Valor::Numero(std::string campo, long long n) { return Valor(Tipo::Numero, std::move(campo), std::to_string(n)); }
Valor Valor::Palavra(std::string campo, std::string texto) { return Valor(Tipo::Palavra, std::move(campo), std::move(texto)); }
Valor Valor::Frase(std::string campo, std::string texto) { return Valor(Tipo::Frase, std::move(campo), std::move(texto)); }

std::string Valor::Texto(const CodePage& cp) const {
    // A number's text comes from std::to_string, only digits and perhaps a minus sign, so it needs
    // no check.
    if (tipo_ == Tipo::Numero) return texto_;
    ConferirTamanho(campo_, texto_);
    const std::string bytes = NoCodePage(campo_, texto_, cp);
    // The size is checked again because conversion can change the number of bytes.
    ConferirTamanho(campo_, bytes);
    ConferirLinha(campo_, bytes);
    if (tipo_ == Tipo::Palavra) {
        if (bytes.empty()) throw ErroValor(campo_, "vazio");
        if (bytes.find(' ') != std::string::npos) throw ErroValor(campo_, "contém espaço");
    }
    // The converted bytes serve only for the checks; the original text is returned, and the
    // finished command is converted as a whole by BytesDaLinha.
    return texto_;
}

void ConferirLinha(const std::string& campo, std::string_view linha) {
    if (auto motivo = MotivoRecusa(linha); !motivo.empty()) throw ErroValor(campo, motivo);
}

std::string BytesDaLinha(const std::string& campo, std::string_view linha, const CodePage& cp) {
    std::string bytes = NoCodePage(campo, linha, cp);
    ConferirLinha(campo, bytes);
    return bytes;
}

std::string BytesDeLogin(const std::string& campo, std::string_view valor, const CodePage& cp) {
    ConferirTamanho(campo, valor);
    std::string bytes = NoCodePage(campo, valor, cp);
    for (unsigned char c : bytes) {
        if (c == '\r' || c == '\n') throw ErroValor(campo, "contém quebra de linha");
        if (c < 32 || c == 127) throw ErroValor(campo, "contém caractere de controle");
    }
    return bytes;
}

std::string MontarComando(std::string_view modelo, const std::vector<Valor>& valores, const CodePage& cp) {
    std::string r;
    size_t proximo = 0;
    // With "slot %d pon %d" and the values 3 and 7 the result is "slot 3 pon 7". Values are
    // appended to r and only modelo is scanned, so a "%d" inside a value stays as it is.
    for (size_t i = 0; i < modelo.size(); ++i) {
        if (modelo[i] != '%') {
            r += modelo[i];
            continue;
        }
        if (i + 1 >= modelo.size()) throw std::logic_error("modelo de comando termina em \"%\": " + std::string(modelo));
        char tipo = modelo[++i];
        if (tipo == '%') {
            r += '%';
            continue;
        }
        if (tipo != 'd' && tipo != 's') throw std::logic_error("marcador desconhecido no modelo: " + std::string(modelo));
        if (proximo >= valores.size()) throw std::logic_error("faltam valores para o modelo: " + std::string(modelo));
        const Valor& v = valores[proximo++];
        // "%d" takes only a Numero, and "%s" only a Palavra or a Frase.
        if ((tipo == 'd') != (v.tipo() == Valor::Tipo::Numero))
            throw std::logic_error("valor " + v.campo() + " de tipo errado para o modelo: " + std::string(modelo));
        r += v.Texto(cp);
    }
    // Leftover values are an error too, so a template missing a marker does not silently drop an
    // argument.
    if (proximo != valores.size()) throw std::logic_error("sobram valores para o modelo: " + std::string(modelo));
    return r;
}

}  // namespace orvalis::cli
