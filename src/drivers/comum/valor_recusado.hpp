#pragma once
// What every driver's command codec raises when a caller value would change the command: the
// field named, the value itself never repeated (it may be a password).
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvalis {

// The longest text a codec takes for one value.
inline constexpr size_t kTamanhoMaximoValor = 255;

struct ErroValor : std::invalid_argument {
    ErroValor(const std::string& campo, const std::string& motivo)
        : std::invalid_argument("Valor recusado em " + campo + ": " + motivo), Campo(campo) {}
    std::string Campo;
};

inline void ConferirTamanho(const std::string& campo, std::string_view texto) {
    if (texto.size() > kTamanhoMaximoValor) throw ErroValor(campo, "mais de " + std::to_string(kTamanhoMaximoValor) + " caracteres");
}

}  // namespace orvalis
