#pragma once
// What every parser of OLT output shares: the output as one text, numbers and dates read in the
// OLT's own format whatever the host's locale, positions counted in characters, checked access to
// the n-th line, and the result table's shape.
#include "common/tabela.hpp"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis::cli {

using LinhasSaida = std::vector<std::string>;

// The lines each followed by CR LF: how a parser reads "the output as one text".
std::string TextoSaida(const LinhasSaida& linhas);
// The lines without those that are empty after trimming.
LinhasSaida SemLinhasVazias(const LinhasSaida& linhas);

// A decimal integer; leading blanks allowed, anything else (or out of range) gives 0.
int InteiroOLT(std::string_view texto);
// A decimal number with "." as separator; leading blanks allowed, anything else gives 0.
double RealOLT(std::string_view texto);
// "yyyy-mm-dd hh:mm:ss"; a text that is not one gives 0001-01-01 00:00:00.
DataHora DataHoraOLT(std::string_view texto);

// `n` characters from character position `pos` (counted from 1; below 1 counts as 1); fewer when
// the text ends sooner. The text is UTF-8: a name with an accent still counts one per character.
std::string CopiarCaracteres(std::string_view texto, int pos, int n);
// The same, trimmed: a fixed column of a report.
std::string Campo(std::string_view texto, int primeiro, int ultimo);
std::string Substituir(std::string texto, std::string_view de, std::string_view para);
std::vector<std::string> DividirEm(std::string_view texto, std::string_view separadores);

// Raised by a parser when a block of lines is cut short; each operation decides what it means.
struct SaidaIncompleta : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Line k of the list, or SaidaIncompleta when the output ended before it.
const std::string& LinhaEm(const LinhasSaida& linhas, size_t k);

// The columns and the sort column of a result table.
struct FormaTabela {
    std::vector<Coluna> colunas;
    std::string ordem;  // empty: no sort
};
// Makes `tabela` an empty table of that shape (the name is kept).
void Preparar(Tabela& tabela, const FormaTabela& forma);
void Ordenar(Tabela& tabela, const FormaTabela& forma);

}  // namespace orvalis::cli
