#pragma once
// The one way an operation talks to the OLT: its command for the session's firmware family,
// built from typed values by the command codec, run in its directory, and its output read into
// a table of the operation's shape.
#include "drivers/cli/comandos.hpp"
#include "drivers/cli/leitura.hpp"

#include <functional>
#include <initializer_list>

namespace orvalis::cli {

class TCLI;
class Valor;

// ExecutaComando with the command of `op` for the session's family; the output stays in FRetorno.
bool Executar(TCLI& cli, const OperacaoOLT& op, std::initializer_list<Valor> valores);

// A reader of one output into a table; its false is the operation's false.
using LeitorTabela = std::function<bool(const LinhasSaida&, Tabela&)>;

// Gives `tabela` the columns of `forma` (before the command, so the caller has them also when it
// fails), runs the command, lets `ler` fill the rows and keeps the table in `forma`'s order.
bool Listar(TCLI& cli, const OperacaoOLT& op, std::initializer_list<Valor> valores, const FormaTabela& forma, Tabela& tabela,
            const LeitorTabela& ler);

}  // namespace orvalis::cli
