#pragma once
// The command codec of the OLT command line: a command text is built from a fixed template and
// typed values, and a value that would change the command is refused before anything is sent.
//
// Templates use "%d" for a number, "%s" for a text and "%%" for a literal percent sign, filled in
// order in ONE pass: the text of a value is never read again as a template, so it can hold
// anything the OLT reads as data. A value is checked in the bytes the OLT will receive: it is
// first written in the OLT's code page (a character the code page cannot hold is refused, it
// would otherwise arrive as "?", the command line's help key), then those bytes are checked.
// What a value may hold:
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
#include "common/codepage.hpp"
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
    // The text as it goes into the command, checked in the OLT's code page `cp`; raises
    // ErroValor when the value is refused.
    std::string Texto(const CodePage& cp = CodePage()) const;

private:
    Valor(Tipo t, std::string campo, std::string texto) : tipo_(t), campo_(std::move(campo)), texto_(std::move(texto)) {}
    Tipo tipo_;
    std::string campo_, texto_;
};

inline Valor Numero(std::string campo, long long n) { return Valor::Numero(std::move(campo), n); }
inline Valor Palavra(std::string campo, std::string texto) { return Valor::Palavra(std::move(campo), std::move(texto)); }
inline Valor Frase(std::string campo, std::string texto) { return Valor::Frase(std::move(campo), std::move(texto)); }

// The template filled with the values (each checked in the code page `cp`), in one pass.
std::string MontarComando(std::string_view modelo, const std::vector<Valor>& valores, const CodePage& cp = CodePage());
inline std::string MontarComando(std::string_view modelo, std::initializer_list<Valor> valores, const CodePage& cp = CodePage()) {
    return MontarComando(modelo, std::vector<Valor>(valores), cp);
}

// Raises ErroValor (field `campo`) when a whole command or directory text holds a line break,
// a control character or "?".
void ConferirLinha(const std::string& campo, std::string_view linha);
// The bytes of a whole command or directory text in the code page `cp`, the last check before
// they are typed at the OLT: ErroValor (field `campo`) when a character cannot be written in
// the code page or the bytes hold a line break, a control character or "?".
std::string BytesDaLinha(const std::string& campo, std::string_view linha, const CodePage& cp);
// The bytes of a value of the login dialogue (login, password, enable password) in the code
// page `cp`. Each is typed alone at a prompt that reads one line, so blanks and "?" are data
// there; a line break (a second line: a command typed after the login) or any other control
// character is refused, and so is a character the code page cannot hold.
std::string BytesDeLogin(const std::string& campo, std::string_view valor, const CodePage& cp);

}  // namespace orvalis::cli
