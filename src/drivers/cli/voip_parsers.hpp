#pragma once
// Readers of the OLT's voice (NGN) output: pure functions from the lines of a command's output to
// a result table, with no I/O, so each can be tested line by line.
//
// Two shapes of output exist:
//   - the saved configuration ("show ngn_settings …"): command lines, keywords abbreviated, between
//     a marker line and the marker followed by " end";
//   - reports of one object per block, one "key : value" per line (interfaces, one user, ports).
// A key that names no column of the table raises std::out_of_range: the OLT printed something
// this driver does not know, and the caller reports it.
#include "drivers/cli/leitura.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvalis::cli {

// The result tables: text columns, each with its sort column.
extern const FormaTabela kFormaUsuariosNGN;    // ListarUsuariosCadastrados
extern const FormaTabela kFormaUplinkDHCP;     // UsuariosDHCP
extern const FormaTabela kFormaUplinkPPPoE;    // UsuariosPPPoE
extern const FormaTabela kFormaInterfacesNGN;  // ListarServidores
extern const FormaTabela kFormaUsuarioNGN;     // PegaDadosUsuario
extern const FormaTabela kFormaPortasVoz;      // TOnuVoIP::ListarPortas

// A section of the saved configuration and how its keywords map to column names.
struct SecaoNGN {
    std::string marcador;
    std::vector<std::string> palavras;  // keywords as the OLT abbreviates them
    std::vector<std::string> rotulos;   // the column each keyword fills
};
extern const SecaoNGN kSecaoUsuariosNGN;  // "!ngn user config"
extern const SecaoNGN kSecaoUplinkDHCP;   // "!ngn uplink dhcp config"
extern const SecaoNGN kSecaoUplinkPPPoE;  // "!ngn pppoe config"

// True when the output holds the section's opening and closing markers.
bool TemSecao(const LinhasSaida& linhas, const SecaoNGN& secao);

// The section's lines with each keyword marked, split into trimmed pieces: a piece "<column>"
// is a key whose value is the next piece. `semVersaoIP` drops the " ipv4 "/" ipv6 " words first.
std::vector<std::vector<std::string>> PecasDaSecao(const LinhasSaida& linhas, const SecaoNGN& secao, bool semVersaoIP);

// Readers: each fills a table already given its form (Preparar) and answers false, adding
// nothing, when the output is not the report it reads.
// Registered NGN users: a user line and its SIP port line (same user number) make one row.
bool LerUsuariosNGN(const LinhasSaida& linhas, Tabela& tabela);
// Per-ONU DHCP or PPPoE voice uplinks: a row per "slot".
bool LerUplinksDHCP(const LinhasSaida& linhas, Tabela& tabela);
bool LerUplinksPPPoE(const LinhasSaida& linhas, Tabela& tabela);
// NGN uplink interfaces (the SIP servers), one block per "the index of the ngn interface".
bool LerInterfacesNGN(const LinhasSaida& linhas, Tabela& tabela);
// One NGN user's report, one block per "the index of the ngn user".
bool LerUsuarioNGN(const LinhasSaida& linhas, Tabela& tabela);
// The voice configuration of every POTS port of one ONU; some pairs are printed side by side.
bool LerPortasVoz(const LinhasSaida& linhas, Tabela& tabela);

// The user number of the NGN user bound to a port with this telephone number: the row whose
// "telephoneno" is that number, else the row whose "index" is; nothing when no row holds it.
std::optional<int> UsuarioDoTelefone(const Tabela& usuarios, long long telefone);

// A call test's report: the output without the echoed command (first line) and the prompt (last
// line), each line followed by CR LF; nothing when the OLT reported no "status:".
std::optional<std::string> RelatorioChamada(const LinhasSaida& linhas);

// A "key : value" line: exactly one ":", both sides trimmed.
std::optional<std::pair<std::string, std::string>> ChaveValor(std::string_view linha);

// The number a new NGN user takes: the highest free number of the first gap among the numbers
// in use, or one above the highest; 1 when none is in use. Only numbers from 0 to
// kMaiorTelefone take part (the answer is an int, one above the highest); any other number the
// OLT printed is left out and added to `ignorados` when given.
inline constexpr long long kMaiorTelefone = 2147483646;
int ProximoNumeroTelefone(std::vector<long long> emUso, std::vector<long long>* ignorados = nullptr);

}  // namespace orvalis::cli
