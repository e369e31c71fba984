#pragma once
// The TL1 command codec: a command is a fixed template (verb, target block and fields) with
// "[NAME]" placeholders, filled in ONE pass from typed values, so the text of a value is never
// read again as a placeholder. A value that TL1 would read as syntax is refused, naming the
// field, before anything is sent:
//   ; ends a command          : separates blocks         , separates fields     = names a field
//   [ ] placeholders          " quoted strings           \ escapes              control characters
// Values are never quoted: every field of these commands is a plain word on the wire, and a
// refused value is the caller's error to report. A value is checked in the bytes the management
// system will receive: first written in its code page (a character the code page cannot hold is
// refused rather than sent as "?"), then those bytes checked.
//
//   MontarComando("DEL-ONU::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON]:CTAG::AUTHTYPE=MAC,ONUID=[SERIAL];",
//                 {Numero("SLOT", 1), Numero("PON", 2), Texto("SERIAL", serial)});
//
// A placeholder without a value stays as written: "[OLT]" is filled by the session, which
// knows the address, with the same codec.
#include "common/codepage.hpp"
#include "drivers/comum/valor_recusado.hpp"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis::tl1 {

using orvalis::ErroValor;
using orvalis::kTamanhoMaximoValor;

// The value of one placeholder: its name (also the field named in errors) and its text.
struct Valor {
    std::string Marcador;
    std::string Texto;
    bool Numerico = false;
};

inline Valor Numero(std::string marcador, long long n) { return {std::move(marcador), std::to_string(n), true}; }
inline Valor Texto(std::string marcador, std::string texto) { return {std::move(marcador), std::move(texto), false}; }

// Raises ErroValor when a text value cannot be written in the code page `cp`, or its bytes hold
// TL1 syntax or a control character, or are too many.
void ConferirValor(const Valor& v, const CodePage& cp = CodePage());
std::string MontarComando(std::string_view modelo, const std::vector<Valor>& valores, const CodePage& cp = CodePage());
inline std::string MontarComando(std::string_view modelo, std::initializer_list<Valor> valores, const CodePage& cp = CodePage()) {
    return MontarComando(modelo, std::vector<Valor>(valores), cp);
}
// The bytes of a whole command in the code page `cp`, as they are sent: ErroValor (field
// "comando") when a character cannot be written in it or the bytes hold a control character.
std::string BytesDoComando(std::string_view comando, const CodePage& cp);

}  // namespace orvalis::tl1
