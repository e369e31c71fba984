/*
 * Turns the OLT's port-wide and card answers into table rows, or into two totals. A table reader
 * first requires its header words somewhere in the answer, then passes over lines until the header
 * line sets cabecalho, and from there splits lines and keeps those with enough pieces. True
 * therefore means that the answer was recognised, even if no row was added. The readers share no
 * state and append to the table they are given.
 */
#include "drivers/cli/saida_olt.hpp"

#include "common/texto.hpp"
#include "drivers/cli/funcoes.hpp"

namespace orvalis::cli {

namespace {
constexpr TipoCampo I = TipoCampo::Inteiro, R = TipoCampo::Real, B = TipoCampo::Booleano, T = TipoCampo::Texto;

bool ContemTodos(std::string_view texto, std::initializer_list<std::string_view> partes) {
    for (auto p : partes)
        if (!Contem(texto, p)) return false;
    return true;
}

// Every line but the last (the prompt that ended the output).
LinhasSaida SemPrompt(const LinhasSaida& linhas) {
    // The empty check keeps end() - 1 from pointing before the first line.
    return linhas.empty() ? linhas : LinhasSaida(linhas.begin(), linhas.end() - 1);
}
}  // namespace

// The readers pass values to Adicionar by position, so a column added or moved in one of these
// shapes needs the same change in its reader.
const FormaTabela kFormaPlacas{{{"slot", I}, {"exist", B}, {"config", T, 30}, {"detect", T, 30}, {"detail", T, 30}}, "slot"};
const FormaTabela kFormaSinalPortaPon{{{"slot", I}, {"pon", I}, {"onu", I}, {"sinal", R}}, "onu"};
const FormaTabela kFormaVersoesOnu{{{"slot", I},
                                    {"pon", I},
                                    {"onu", I},
                                    {"config_type", T, 30},
                                    {"real_type", T, 30},
                                    {"soft_ver", T, 30},
                                    {"hard_ver", T, 30},
                                    {"hard_ver_full", T, 30},
                                    {"cfg_ver", T, 30}},
                                   "onu"};
const FormaTabela kFormaListaOnus{
    {{"slot", I}, {"pon", I}, {"onu", I}, {"mac", T, 30}, {"modelo", T, 30}, {"modo", T, 30}, {"online", B}}, "onu"};

bool LerPlacas(const LinhasSaida& linhas, Tabela& tabela) {
    if (!ContemTodos(TextoSaida(linhas), {"EXIST", "DETECT"})) return false;
    bool cabecalho = false;
    for (const auto& bruta : linhas) {
        // Trimming and collapsing blanks makes a padded row split cleanly: "3   YES  AA  AA  BB"
        // gives five pieces, with slot 3 and exist true.
        std::string l = RemoverEspacosDuplos(std::string(Aparar(bruta)));
        if (l.empty()) continue;
        if (ContemTodos(l, {"CARD", "CONFIG", "DETECT"})) {
            cabecalho = true;
            continue;
        }
        if (!cabecalho) continue;
        if (Contem(l, " temperature")) break;
        auto p = Dividir(l, ' ');
        // The prompt is not cut off beforehand here; lines that do not give exactly five pieces
        // are passed over.
        if (p.size() != 5) continue;
        tabela.Adicionar({InteiroOLT(p[0]), p[1] == "YES", p[2], p[3], p[4]});
    }
    return true;
}

bool LerSinalPortaPon(const LinhasSaida& linhas, int slot, int pon, Tabela& tabela) {
    if (!ContemTodos(TextoSaida(linhas), {"ONU_NO", "RECV_POWER"})) return false;
    bool cabecalho = false;
    for (const auto& l : SemPrompt(linhas)) {
        if (ContemTodos(l, {"ONU_NO", "RECV_POWER", "ITEM="})) {
            cabecalho = true;
            continue;
        }
        if (!cabecalho) continue;
        auto p = Dividir(l, '\t');
        // Three tab-separated pieces are required though two are stored, the ONU number and the
        // power; slot and PON come from the caller.
        if (p.size() == 3) tabela.Adicionar({slot, pon, InteiroOLT(p[0]), RealOLT(p[1])});
    }
    return true;
}

bool LerVersoesOnu(const LinhasSaida& linhas, int slot, int pon, Tabela& tabela) {
    if (!ContemTodos(TextoSaida(linhas), {"ONU_ID", "CONFIG_TYPE"})) return false;
    bool cabecalho = false;
    for (const auto& l : SemPrompt(linhas)) {
        if (Contem(l, "--------------------------")) continue;
        if (ContemTodos(l, {"ONU_ID", "CONFIG_TYPE", "REAL_TYPE"})) {
            cabecalho = true;
            continue;
        }
        if (!cabecalho) continue;
        auto p = Dividir(l, '\t');
        if (p.size() != 6) continue;
        // the hardware version without its last character, three characters of it
        // "hard_ver": the three characters before the last one of the full version
        const std::string& hw = p[4];
        // Positions count from 1: "ABCDEF" has n = 6, so the copy starts at 3 and takes "CDE".
        // With three characters or fewer the start would fall below 1, so the whole text is used.
        const int n = int(ContarCaracteres(hw));
        std::string hardVer = n <= 3 ? hw : CopiarCaracteres(hw, n - 3, 3);
        tabela.Adicionar({slot, pon, InteiroOLT(Aparar(p[0])), p[1], p[2], p[3], hardVer, hw, p[5]});
    }
    return true;
}

TotaisOnus LerOnusTotal(const LinhasSaida& linhas) {
    // The labels are joined because "_" is also a separator below. "Authed Sum 12" becomes
    // "authed_sum_12", then "authedsum_12", and splits into the label and its count.
    std::string t = Substituir(Minusculas(TextoSaida(linhas)), " ", "_");
    t = Substituir(Substituir(t, "authed_sum", "authedsum"), "online_sum", "onlinesum");
    // a count at the end of a line is followed by the line break, not by "," or "."
    auto p = DividirEm(t, "_,.\r\n");
    TotaisOnus r;
    // Stops one piece early because the count is read from the piece after the label; a label at
    // the very end leaves its total at 0.
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        if (p[i] == "authedsum") r.total = InteiroOLT(p[i + 1]);
        if (p[i] == "onlinesum") r.onlines = InteiroOLT(p[i + 1]);
    }
    return r;
}

bool LerListaOnus(const LinhasSaida& linhas, int slot, int pon, Tabela& tabela) {
    if (!ContemTodos(TextoSaida(linhas), {"TYPE", "PHY_ID"})) return false;
    bool cabecalho = false;
    for (const auto& bruta : linhas) {
        // blanks collapsed but not trimmed: an indented line starts with an empty piece
        std::string l = RemoverEspacosDuplos(bruta);
        if (l.empty() || Contem(l, "--------------------")) continue;
        if (ContemTodos(l, {"Authorized", "Preauthorized", "Reserved"})) break;
        if (ContemTodos(l, {"TYPE", "PHY_ID", "PWD"})) {
            cabecalho = true;
            continue;
        }
        if (!cabecalho) continue;
        // Piece 0 is the empty one before the indent, so the ONU number, third in print, is piece
        // 3. Seven pieces make a row; the eighth, stored as mac, reads as empty when absent.
        auto p = Dividir(l, ' ');
        if (p.size() < 7) continue;
        tabela.Adicionar({slot, pon, InteiroOLT(Aparar(p[3])), p.size() > 7 ? p[7] : std::string(), p[4], p[5], p[6] == "up"});
    }
    return true;
}

}  // namespace orvalis::cli
