/*
 * Turns the OLT's port VLAN listing into table rows by cutting each line at fixed character
 * positions. One array says where each numeric column lies and what it holds when unreadable; the
 * two text columns are derived separately from short marks in the line. The column names used
 * while filling rows must match those of the table's form, which the listing code passes along
 * with this parser.
 */
#include "drivers/cli/onu_vlan_lista.hpp"

#include "common/texto.hpp"

namespace orvalis::cli {

namespace {

// One numeric column of the listing. Columns for the address and `VLAN_ID` fall back to 0, the
// other VLAN values to -1, so that an absent value differs from a real 0.
struct CampoNumerico {
    const char* coluna;
    int inicio, fim;  // character positions, counted from 1, both included
    int32_t padrao;   // when the piece is not a number
};

// The gap between positions 22 and 35 holds the type and mode texts, which `LerListaVlan` reads
// itself. A shift in the OLT's layout has to be followed here.
constexpr CampoNumerico kCampos[] = {
    {"NO", 1, 4, 0},           {"SL", 6, 7, 0},           {"LI", 9, 10, 0},          {"ONU", 12, 14, 0},
    {"PORT", 16, 19, 0},       {"ID", 21, 22, 0},         {"VLAN_ID", 35, 38, 0},    {"VLAN_COS", 40, 43, -1},
    {"VLAN_TPID", 45, 49, -1}, {"TRANSLATE_TVID", 51, 55, -1}, {"TRANSLATE_COS", 56, 60, -1},
    {"TRANSLATE_TPID", 61, 65, -1}, {"QINQ_SVID", 67, 71, -1}, {"QINQ_COS", 72, 76, -1}, {"QINQ_TPID", 77, 81, -1},
};

int32_t LerNumero(const std::string& linha, const CampoNumerico& c) {
    long long v = 0;
    // The range is checked before the cast, so a number too large for 32 bits gives `padrao`
    // instead of a wrapped value.
    return ParaInteiro(Campo(linha, c.inicio, c.fim), v) && v >= INT32_MIN && v <= INT32_MAX ? int32_t(v) : c.padrao;
}

using enum TipoCampo;

}  // namespace

const FormaTabela kFormaVlanPorta{{{"NO", Inteiro},
                                   {"SL", Inteiro},
                                   {"LI", Inteiro},
                                   {"ONU", Inteiro},
                                   {"PORT", Inteiro},
                                   {"ID", Inteiro},
                                   {"VLAN_TYPE", Texto, 45},
                                   {"VLAN_MODE", Texto, 45},
                                   {"VLAN_ID", Inteiro},
                                   {"VLAN_COS", Inteiro},
                                   {"VLAN_TPID", Inteiro},
                                   {"TRANSLATE_TVID", Inteiro},
                                   {"TRANSLATE_COS", Inteiro},
                                   {"TRANSLATE_TPID", Inteiro},
                                   {"QINQ_SVID", Inteiro},
                                   {"QINQ_COS", Inteiro},
                                   {"QINQ_TPID", Inteiro}},
                                  "NO"};

void LerListaVlan(const LinhasSaida& linhas, Tabela& tabela) {
    bool cabecalho = false;
    for (const auto& l : linhas) {
        if (Aparar(l).empty()) continue;
        if (!cabecalho) {
            // The header line itself only flips the flag; rows start with the next line that is
            // not blank. Whatever precedes it, such as an echoed command, is dropped.
            cabecalho = Contem(l, "SL/LI/ONU");
            continue;
        }
        if (!Contem(l, "SL/LI/ONU") && Contem(l, "#")) break;  // the prompt
        size_t r = tabela.Adicionar();
        for (const CampoNumerico& c : kCampos) tabela.Definir(r, c.coluna, LerNumero(l, c));
        // The two texts are decided by an exact match on a few characters: "unica" gives "unicast"
        // and anything else, blanks included, gives "multicast". The mode works alike, with
        // "transparent" as the remainder.
        tabela.Definir(r, "VLAN_TYPE", std::string(CopiarCaracteres(l, 24, 5) == "unica" ? "unicast" : "multicast"));
        tabela.Definir(r, "VLAN_MODE", std::string(CopiarCaracteres(l, 30, 3) == "tag" ? "tag" : "transparent"));
    }
}

}  // namespace orvalis::cli
