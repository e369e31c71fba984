/*
 * Builds the SQL for one kind of database from a text with marked blocks. The blocks are settled
 * first and only the text that remains is scanned for macros, so a macro used in the other kind's
 * body needs no value. That scan is a single pass: what a macro puts in is not searched again for
 * quotes or macros.
 */
#include "common/sql_duas_formas.hpp"

#include "common/texto.hpp"

#include <cctype>
#include <stdexcept>

namespace orvalis {

namespace {

bool Letra(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool LetraOuDigito(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Position of the next "{IF Infx}", "{IF MySQL}" or "{fi}" at or after `de`, or npos; `marca` gets it.
size_t ProximaMarca(std::string_view t, size_t de, std::string_view& marca) {
    for (size_t p = t.find('{', de); p != std::string_view::npos; p = t.find('{', p + 1)) {
        for (std::string_view m : {"{IF Infx}", "{IF MySQL}", "{fi}"}) {
            if (t.size() - p >= m.size() && IgualSemCaixa(t.substr(p, m.size()), m)) {
                // The constant spelling is handed back, not the one in the text, so the caller can
                // compare it exactly though case was ignored here.
                marca = m;
                return p;
            }
        }
    }
    return std::string_view::npos;
}

std::string EscolherCorpo(std::string_view t, TipoBancoXNM tipo) {
    std::string r;
    size_t pos = 0;
    bool dentro = false, manter = true;
    std::string_view marca;
    for (size_t p; (p = ProximaMarca(t, pos, marca)) != std::string_view::npos; pos = p + marca.size()) {
        if (manter) r += t.substr(pos, p - pos);
        if (marca == "{fi}") {
            if (!dentro) throw std::invalid_argument("{fi} sem {IF}");
            dentro = false, manter = true;
        } else {
            if (dentro) throw std::invalid_argument("{IF} dentro de {IF}");
            dentro = true;
            // The block is kept when both tests agree: {IF MySQL} with MySQL gives false == false.
            manter = (marca == "{IF Infx}") == (tipo == TipoBancoXNM::Informix);
        }
    }
    if (dentro) throw std::invalid_argument("{IF} sem {fi}");
    r += t.substr(pos);
    return r;
}

}  // namespace

std::string MontarSql(std::string_view texto, TipoBancoXNM tipo, const MacrosSql& macros) {
    const std::string corpo = EscolherCorpo(texto, tipo);
    std::string r;
    r.reserve(corpo.size());
    for (size_t i = 0; i < corpo.size();) {
        const char c = corpo[i];
        if (c == '\'') {  // a quoted string, '' inside it included, goes through untouched
            size_t fim = i + 1;
            while (fim < corpo.size()) {
                // A doubled quote is stepped over as a pair: in 'a''b' the string ends at the last
                // quote. Without a closing quote it runs to the end of the text.
                if (corpo[fim] == '\'' && !(fim + 1 < corpo.size() && corpo[fim + 1] == '\'')) break;
                fim += corpo[fim] == '\'' ? 2 : 1;
            }
            r.append(corpo, i, fim + 1 - i);
            i = fim + 1;
        } else if ((c == '&' || c == '!') && i + 1 < corpo.size() && Letra(corpo[i + 1]) &&
                   (i == 0 || !LetraOuDigito(corpo[i - 1]))) {
            // A sign starts a macro only before a letter or underscore and not right after a word
            // character, so "!=" and "a&b" are copied as they are.
            size_t fim = i + 1;
            while (fim < corpo.size() && LetraOuDigito(corpo[fim])) ++fim;
            const std::string nome = Minusculas(std::string_view(corpo).substr(i + 1, fim - i - 1));
            const MacroSql* valor = nullptr;
            for (const auto& [n, v] : macros)
                if (IgualSemCaixa(n, nome)) valor = &v;
            if (!valor) throw std::invalid_argument("macro sem valor: " + nome);
            r += valor->Texto();
            i = fim;
        } else {
            r += c;
            ++i;
        }
    }
    return r;
}

// The bodies must not hold block marks themselves, since MontarSql refuses a block inside another
// and ends one at the first {fi}.
std::string DuasFormas(std::string_view informix, std::string_view mysql) {
    std::string r = "{IF Infx}\n";
    r += informix;
    r += "\n{fi}\n{IF MySQL}\n";
    r += mysql;
    r += "\n{fi}\n";
    return r;
}

}  // namespace orvalis
