#pragma once
// The reversible password scramble in which every stored secret is kept. It takes a key; it is
// not a hash. One layer turns n bytes into 2 + 2n hexadecimal digits; stored values use four.
#include <string>
#include <string_view>

namespace orvalis {

// One layer: mode "E" scrambles, "D" unscrambles (mode without regard to case; any other mode
// gives an empty text). Mode "D" raises std::invalid_argument on a pair that is not hexadecimal.
std::string CifraTexto(std::string_view modo, std::string_view texto, std::string_view chave);

class Cifra {
public:
    explicit Cifra(std::string chave) : chave_(std::move(chave)) {}
    std::string Cifrar(std::string_view texto) const;     // two layers; empty on any error
    std::string Decifrar(std::string_view texto) const;   // two layers; empty on any error
    std::string CifrarSenha(std::string_view texto) const { return Cifrar(Cifrar(texto)); }
    std::string DecifrarSenha(std::string_view texto) const { return Decifrar(Decifrar(texto)); }

private:
    std::string chave_;
};

// The process-wide key (ChaveCifra), set once at start from the parameter file.
void DefinirChaveCifra(std::string chave);
const Cifra& CifraPadrao();
inline std::string CifrarSenha(std::string_view t) { return CifraPadrao().CifrarSenha(t); }
inline std::string DecifrarSenha(std::string_view t) { return CifraPadrao().DecifrarSenha(t); }

}  // namespace orvalis
