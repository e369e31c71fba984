/*
 * Gives the output parsers strict conversions and character-based columns on top of plain lines.
 * Malformed numbers and dates come back as neutral values, while a missing line raises
 * SaidaIncompleta, so a parser can tell a bad field from a truncated answer. Preparar has to run
 * before rows are added, since it replaces the table, and Ordenar after them.
 */
#include "drivers/cli/leitura.hpp"

#include "common/texto.hpp"

#include <charconv>
#include <chrono>

namespace orvalis::cli {

std::string TextoSaida(const LinhasSaida& linhas) {
    std::string t;
    for (const auto& l : linhas) t.append(l).append("\r\n");
    return t;
}

LinhasSaida SemLinhasVazias(const LinhasSaida& linhas) {
    LinhasSaida r;
    for (const auto& l : linhas)
        if (!Aparar(l).empty()) r.push_back(l);
    return r;
}

namespace {
std::string_view SemBrancosAntes(std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32) t.remove_prefix(1);
    return t;
}
}  // namespace

int InteiroOLT(std::string_view texto) {
    texto = SemBrancosAntes(texto);
    // std::from_chars accepts a minus sign but not a plus, so the plus is removed first.
    if (!texto.empty() && texto.front() == '+') texto.remove_prefix(1);
    int v = 0;
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    // The number must reach the end of the text: "12 ms" and even "12 " give 0, the same result as
    // a real zero.
    return erro == std::errc() && fim == texto.data() + texto.size() && !texto.empty() ? v : 0;
}

double RealOLT(std::string_view texto) {
    texto = SemBrancosAntes(texto);
    if (!texto.empty() && texto.front() == '+') texto.remove_prefix(1);
    // from_chars reads "." whatever the process locale says
    double v = 0;
    // The fixed format excludes exponents, so "1e3" stops at the "e" and gives 0.
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), v, std::chars_format::fixed);
    return erro == std::errc() && fim == texto.data() + texto.size() && !texto.empty() ? v : 0;
}

DataHora DataHoraOLT(std::string_view t) {
    const DataHora zero = DataHora::De(1, 1, 1);
    // yyyy-mm-dd hh:mm:ss, every field its digits
    static constexpr std::string_view forma = "dddd-dd-dd dd:dd:dd";
    // Length and shape are checked first, so the fields cut out below hold digits alone and a 0
    // from InteiroOLT is a real zero.
    if (t.size() != forma.size()) return zero;
    for (size_t i = 0; i < forma.size(); ++i)
        if (forma[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != forma[i]) return zero;
    auto n = [&](size_t p, size_t c) { return InteiroOLT(t.substr(p, c)); };
    int a = n(0, 4), m = n(5, 2), d = n(8, 2), h = n(11, 2), mi = n(14, 2), s = n(17, 2);
    std::chrono::year_month_day data{std::chrono::year(a), std::chrono::month(unsigned(m)), std::chrono::day(unsigned(d))};
    // The calendar check refuses dates such as 2023-02-30. Year 0 is valid for std::chrono and
    // needs its own test.
    if (!data.ok() || a < 1 || h > 23 || mi > 59 || s > 59) return zero;
    return DataHora::De(a, m, d, h, mi, s);
}

std::string CopiarCaracteres(std::string_view texto, int pos, int n) {
    if (pos < 1) pos = 1;
    if (n <= 0) return {};
    // UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
    auto inicioCaractere = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    size_t i = 0;
    int caractere = 0;  // characters passed
    for (; i < texto.size(); ++i)
        if (inicioCaractere(texto[i]) && ++caractere == pos) break;
    if (i >= texto.size()) return {};
    // From here j runs to the start of the first character not wanted. In "ação" with pos 2 and n
    // 2, i is 1 and j stops at byte 5, which yields "çã" without cutting a character.
    size_t j = i + 1;
    for (int tomados = 1; j < texto.size(); ++j)
        if (inicioCaractere(texto[j]) && ++tomados > n) break;
    return std::string(texto.substr(i, j - i));
}

// Both ends are included: columns 5 to 8 take four characters.
std::string Campo(std::string_view texto, int primeiro, int ultimo) {
    return std::string(Aparar(CopiarCaracteres(texto, primeiro, ultimo - primeiro + 1)));
}

std::string Substituir(std::string texto, std::string_view de, std::string_view para) {
    // An empty search text would match without advancing, and the loop below would not end.
    if (de.empty()) return texto;
    std::string r;
    size_t pos = 0;
    // The search resumes after the match in the source text, so inserted text is not replaced
    // again.
    for (size_t p; (p = texto.find(de, pos)) != std::string::npos; pos = p + de.size()) r.append(texto, pos, p - pos).append(para);
    return r.append(texto, pos);
}

std::vector<std::string> DividirEm(std::string_view texto, std::string_view separadores) {
    // Starting with one part means an empty text gives one empty part; "a,,b" split on "," gives
    // "a", "" and "b".
    std::vector<std::string> partes(1);
    for (char c : texto) {
        if (separadores.find(c) != std::string_view::npos)
            partes.emplace_back();
        else
            partes.back() += c;
    }
    return partes;
}

const std::string& LinhaEm(const LinhasSaida& linhas, size_t k) {
    if (k >= linhas.size()) throw SaidaIncompleta("a saída terminou antes da linha " + std::to_string(k + 1));
    return linhas[k];
}

void Preparar(Tabela& tabela, const FormaTabela& forma) {
    // A new table under the old name drops earlier columns and rows, so the shape's columns aren't
    // added twice.
    tabela = Tabela(tabela.Nome());
    for (const auto& c : forma.colunas) tabela.AdicionarColuna(c.nome, c.tipo, c.tamanho);
}

void Ordenar(Tabela& tabela, const FormaTabela& forma) {
    if (!forma.ordem.empty()) tabela.Ordenar(forma.ordem);
}

}  // namespace orvalis::cli
