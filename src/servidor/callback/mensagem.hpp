#pragma once
// The callback message and the encodings of its content.
#include "common/codepage.hpp"
#include "common/tabela.hpp"

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvalis {

// The text in the system code page, each byte as two upper-case hexadecimal digits ("abc" ->
// "616263"). Characters the code page cannot hold travel as "?".
std::string TextoHex(std::string_view texto, const CodePage& codePage);

// A compact JSON array with one object per row, one member per column: 32-bit integers as
// numbers (an empty cell as 0), Booleans as true/false, every other column as its text ("" when
// empty).
std::string TabelaJSON(const Tabela& t);

// The five members, in this order, all strings: modulo, sessao, objeto, resultado ("True" or
// "False") and valor (the content already encoded by TextoHex; empty for none).
boost::json::object MensagemCallback(std::string_view modulo, std::string_view sessao, std::string_view objeto, bool resultado,
                                     std::string valor = {});

// Whether a client's answer asks to stop the channel.
bool PedeCancelar(std::string_view resposta);

// A listener's answer to a frame, as its WebSocket payload reads: {"seq": <frame's number>,
// "resposta": <any JSON>}, the answer kept as its JSON text. Anything else (a client's own
// pings, malformed text) is no answer.
struct RespostaCliente {
    int64_t seq = 0;
    std::string resposta;
};
std::optional<RespostaCliente> LerRespostaCliente(std::string_view payload);

}  // namespace orvalis
