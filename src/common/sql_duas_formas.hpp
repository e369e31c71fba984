#pragma once
// Statements for the vendor management databases. One statement carries an ANM2000 (Informix)
// body and a UNM2000 (MySQL) body between "{IF Infx}", "{IF MySQL}" and "{fi}"; the kind of the
// connection picks the body. A word "&name" or "!name" is a macro: raw SQL text put in before the
// statement runs. Macro values can only be built from numbers and from fixed text written in the
// program (LiteralSql is accepted only as a compile-time constant), so no caller text can ever
// become SQL through a macro; caller values travel as bound parameters.
#include <map>
#include <string>
#include <string_view>

namespace orvalis {

enum class TipoBancoXNM { Informix, MySQL };

// Fixed SQL text written in the program.
class LiteralSql {
public:
    consteval LiteralSql(const char* texto) : texto_(texto) {}
    std::string_view Texto() const { return texto_; }

private:
    std::string_view texto_;
};

// A macro's value, made only of fixed SQL text and numbers.
class MacroSql {
public:
    MacroSql() = default;
    MacroSql(LiteralSql literal) { *this << literal; }
    static MacroSql Numero(long long n) { return MacroSql() << n; }
    MacroSql& operator<<(LiteralSql literal) {
        texto_ += literal.Texto();
        return *this;
    }
    MacroSql& operator<<(long long n) {
        texto_ += std::to_string(n);
        return *this;
    }
    MacroSql& operator<<(int n) { return *this << static_cast<long long>(n); }
    MacroSql& operator<<(const MacroSql& outra) {
        texto_ += outra.texto_;
        return *this;
    }
    const std::string& Texto() const { return texto_; }

private:
    std::string texto_;
};

using MacrosSql = std::map<std::string, MacroSql, std::less<>>;

// Keeps the text outside the blocks and the body of the blocks of the given kind, then replaces
// each macro (name without regard to case) by its value. Quoted SQL strings are left alone.
// Raises std::invalid_argument on an unbalanced block or a macro without a value.
std::string MontarSql(std::string_view texto, TipoBancoXNM tipo, const MacrosSql& macros = {});

// A two-kind statement from its two bodies.
std::string DuasFormas(std::string_view informix, std::string_view mysql);

}  // namespace orvalis
