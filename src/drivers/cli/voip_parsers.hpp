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
#include "common/tabela.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvalis::cli {

// The output lines as one text, each line followed by CR LF.
std::string TextoDasLinhas(const std::vector<std::string>& linhas);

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
bool TemSecao(const std::vector<std::string>& linhas, const SecaoNGN& secao);

// The section's lines with each keyword marked, split into trimmed pieces: a piece "<column>"
// is a key whose value is the next piece. `semVersaoIP` drops the " ipv4 "/" ipv6 " words first.
std::vector<std::vector<std::string>> PecasDaSecao(const std::vector<std::string>& linhas, const SecaoNGN& secao,
                                                   bool semVersaoIP);

// Registered NGN users: a user line and its SIP port line (same user number) make one row.
void LerUsuariosNGN(const std::vector<std::string>& linhas, Tabela& tabela);
// Per-ONU DHCP or PPPoE voice uplinks (kSecaoUplinkDHCP or kSecaoUplinkPPPoE): a row per "slot".
void LerUplinksNGN(const std::vector<std::string>& linhas, const SecaoNGN& secao, Tabela& tabela);
// NGN uplink interfaces (the SIP servers), one block per "the index of the ngn interface".
void LerInterfacesNGN(const std::vector<std::string>& linhas, Tabela& tabela);
// One NGN user's report, one block per "the index of the ngn user".
void LerUsuarioNGN(const std::vector<std::string>& linhas, Tabela& tabela);
// The voice configuration of every POTS port of one ONU; some pairs are printed side by side.
void LerPortasVoz(const std::vector<std::string>& linhas, Tabela& tabela);

// The user number of the NGN user bound to a port with this telephone number: the row whose
// "telephoneno" is that number, else the row whose "index" is; nothing when no row holds it.
std::optional<int> UsuarioDoTelefone(const Tabela& usuarios, long long telefone);

// A call test's report: the output without the echoed command (first line) and the prompt (last
// line), each line followed by CR LF; nothing when the OLT reported no "status:".
std::optional<std::string> RelatorioChamada(const std::vector<std::string>& linhas);

// A "key : value" line: exactly one ":", both sides trimmed.
std::optional<std::pair<std::string, std::string>> ChaveValor(const std::string& linha);

// The number a new NGN user takes: the highest free number of the first gap among the numbers
// in use, or one above the highest; 1 when none is in use.
int ProximoNumeroTelefone(std::vector<long long> emUso);

}  // namespace orvalis::cli
