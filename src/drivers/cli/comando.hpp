#pragma once
// The command codec of the OLT command line: a command text is built from a fixed template and
// typed values, and a value that would change the command is refused before anything is sent.
//
// Templates use "%d" for a number, "%s" for a text and "%%" for a literal percent sign, filled in
// order in ONE pass: the text of a value is never read again as a template, so it can hold
// anything the OLT reads as data. What a value may hold:
//   - no CR, LF or other control character (each would end the line: a second command) and no
//     "?" (the command line answers it with help at once, wherever it is typed);
//   - a `Palavra` (the OLT reads it as one word) also no blank and not empty;
//   - a `Frase` (the OLT reads it to the end of the line) may hold blanks and be empty;
//   - at most kTamanhoMaximoValor bytes.
//
//   MontarComando("show rtt_value slot %d pon %d onu %d",
//                 {Numero("Slot", slot), Numero("Pon", pon), Numero("Onu", onu)});
//
// A refused value raises ErroValor naming the field; a template that does not match its values
// is a programming fault and raises std::logic_error.
#include "drivers/comum/valor_recusado.hpp"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis::cli {

using orvalis::ErroValor;
using orvalis::kTamanhoMaximoValor;

// One typed value of a command, with the name of the field it came from (used in errors).
class Valor {
public:
    enum class Tipo { Numero, Palavra, Frase };
    static Valor Numero(std::string campo, long long n);
    static Valor Palavra(std::string campo, std::string texto);
    static Valor Frase(std::string campo, std::string texto);

    Tipo tipo() const { return tipo_; }
    const std::string& campo() const { return campo_; }
    // The text as it goes into the command; raises ErroValor when the value is refused.
    std::string Texto() const;

private:
    Valor(Tipo t, std::string campo, std::string texto) : tipo_(t), campo_(std::move(campo)), texto_(std::move(texto)) {}
    Tipo tipo_;
    std::string campo_, texto_;
};

inline Valor Numero(std::string campo, long long n) { return Valor::Numero(std::move(campo), n); }
inline Valor Palavra(std::string campo, std::string texto) { return Valor::Palavra(std::move(campo), std::move(texto)); }
inline Valor Frase(std::string campo, std::string texto) { return Valor::Frase(std::move(campo), std::move(texto)); }

// The template filled with the values, in one pass.
std::string MontarComando(std::string_view modelo, const std::vector<Valor>& valores);
inline std::string MontarComando(std::string_view modelo, std::initializer_list<Valor> valores) {
    return MontarComando(modelo, std::vector<Valor>(valores));
}

// Raises ErroValor (field `campo`) when a whole command or directory text holds a line break,
// a control character or "?": the last check before text is typed at the OLT.
void ConferirLinha(const std::string& campo, std::string_view linha);

}  // namespace orvalis::cli
