#include "drivers/tl1/comando.hpp"

#include <cstring>

namespace orvalis::tl1 {

void ConferirValor(const Valor& v) {
    if (v.Numerico) return;
    ConferirTamanho(v.Marcador, v.Texto);
    for (char ch : v.Texto) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) throw ErroValor(v.Marcador, "contém caractere de controle");
        if (ch != 0 && std::strchr(";:,=[]\"\\", ch)) throw ErroValor(v.Marcador, std::string("contém \"") + ch + "\"");
    }
}

std::string MontarComando(std::string_view modelo, const std::vector<Valor>& valores) {
    for (const Valor& v : valores) ConferirValor(v);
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
        i = fecha + 1;
    }
    r.append(modelo.substr(i));
    return r;
}

}  // namespace orvalis::tl1
