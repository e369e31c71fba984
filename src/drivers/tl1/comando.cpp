/*
 * Builds TL1 commands from a template with [marker] fields and turns them into bytes of the
 * device's code page. MontarComando checks the values before filling them in, so that text cannot
 * bring separators of its own; BytesDoComando is a separate, later step, as the assembled command
 * is still unconverted.
 */
#include "drivers/tl1/comando.hpp"

#include <cstring>

namespace orvalis::tl1 {

namespace {
std::string NoCodePage(const std::string& campo, std::string_view texto, const CodePage& cp) {
    auto bytes = cp.DeUtf8Exato(texto);
    if (!bytes) throw ErroValor(campo, "contém caractere que a página de código " + cp.Nome() + " não representa");
    return std::move(*bytes);
}
}  // namespace

void ConferirValor(const Valor& v, const CodePage& cp) {
    if (v.Numerico) return;
    ConferirTamanho(v.Marcador, v.Texto);
    const std::string bytes = NoCodePage(v.Marcador, v.Texto, cp);
    // Checked again because conversion can change the length.
    ConferirTamanho(v.Marcador, bytes);
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) throw ErroValor(v.Marcador, "contém caractere de controle");
        if (ch != 0 && std::strchr(";:,=[]\"\\", ch)) throw ErroValor(v.Marcador, std::string("contém \"") + ch + "\"");
    }
}

std::string BytesDoComando(std::string_view comando, const CodePage& cp) {
    std::string bytes = NoCodePage("comando", comando, cp);
    for (unsigned char c : bytes)
        if (c < 32 || c == 127) throw ErroValor("comando", "contém caractere de controle");
    return bytes;
}

// With X = 1, "A:[X]:[Y];" becomes "A:1:[Y];": an unmatched marker stays as written. If a marker
// is repeated in `valores`, the last one wins.
std::string MontarComando(std::string_view modelo, const std::vector<Valor>& valores, const CodePage& cp) {
    for (const Valor& v : valores) ConferirValor(v, cp);
    std::string r;
    size_t i = 0;
    while (i < modelo.size()) {
        size_t abre = modelo.find('[', i);
        if (abre == std::string_view::npos) break;
        size_t fecha = modelo.find(']', abre);
        if (fecha == std::string_view::npos) break;
        std::string_view nome = modelo.substr(abre + 1, fecha - abre - 1);
        r.append(modelo.substr(i, abre - i));
        const Valor* achado = nullptr;
        for (const Valor& v : valores)
            if (v.Marcador == nome) achado = &v;
        if (achado) r += achado->Texto;
        else r.append(modelo.substr(abre, fecha - abre + 1));
        // Continues after the marker in the template, so inserted text is not searched for
        // markers.
        i = fecha + 1;
    }
    r.append(modelo.substr(i));
    return r;
}

}  // namespace orvalis::tl1
