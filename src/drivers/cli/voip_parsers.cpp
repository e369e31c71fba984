/*
 * Parses the OLT's voice answers into table rows. Two shapes are handled: saved configuration
 * sections, where known keywords are marked as "<key>" pieces and each is paired with the piece
 * after it, and plain "key: value" lines. In both, a particular key opens a row and later keys
 * fill it, so the order of the lines matters, and values met before a row is open are dropped. The
 * parsers first look for the words that identify the answer and return false without them; a
 * recognised answer with no entries is a success with no rows. The last functions search the user
 * table, cut a call report out of an answer and choose a free telephone number.
 */
#include "drivers/cli/voip_parsers.hpp"

#include "common/texto.hpp"
#include "drivers/cli/funcoes.hpp"

#include <algorithm>
#include <cstdint>

namespace orvalis::cli {

namespace {

// Every column is text, whatever it holds; code that needs a number converts the cell with
// ParaInteiro. The int in each pair is the column's size, and `ordem` fills the form's second
// field.
FormaTabela Forma(std::initializer_list<std::pair<const char*, int>> colunas, std::string ordem) {
    FormaTabela f{{}, std::move(ordem)};
    for (const auto& [nome, tamanho] : colunas) f.colunas.push_back({nome, TipoCampo::Texto, tamanho});
    return f;
}

// Takes off one period at most: "30." becomes "30", and "a.." becomes "a.".
std::string SemPontoFinal(std::string valor) {
    if (!valor.empty() && valor.back() == '.') valor.pop_back();
    return valor;
}

// Makes a printed key match its column name, as "vlan id" does vlan_id.
std::string EspacosParaSublinhado(std::string chave) {
    std::replace(chave.begin(), chave.end(), ' ', '_');
    return chave;
}

// The length test comes first so that front() and back() are not called on an empty piece and a
// lone "<" is not taken for a key.
bool EhChave(const std::string& peca) { return peca.size() >= 2 && peca.front() == '<' && peca.back() == '>'; }

// Calls `porChave(key, value)` for every key of a line of pieces, in order.
template <typename F>
void ParaCadaChave(const std::vector<std::string>& pecas, F&& porChave) {
    // The value is simply the next piece, or an empty string for a key at the end of the line. The
    // pieces "<slot>", "1", "<pon>", "2" give slot=1 and pon=2; "1" and "2" are visited as well
    // but are not keys.
    for (size_t i = 0; i < pecas.size(); ++i)
        if (EhChave(pecas[i])) porChave(pecas[i].substr(1, pecas[i].size() - 2), i + 1 < pecas.size() ? pecas[i + 1] : std::string());
}

// Searches the whole answer as one text, so the words may stand on different lines and in any
// order.
bool ContemTodos(const LinhasSaida& linhas, std::initializer_list<std::string_view> palavras) {
    const std::string texto = TextoSaida(linhas);
    return std::all_of(palavras.begin(), palavras.end(), [&](std::string_view p) { return Contem(texto, p); });
}

// A per-ONU uplink section: the key "slot" starts a row, any key fills its column.
bool LerUplinks(const LinhasSaida& linhas, const SecaoNGN& secao, Tabela& tabela) {
    if (!TemSecao(linhas, secao)) return false;
    // Declared outside the loop so that a row stays open across lines until the next "slot".
    std::optional<size_t> pendente;
    for (const auto& pecas : PecasDaSecao(linhas, secao, false)) {
        ParaCadaChave(pecas, [&](const std::string& chave, const std::string& valor) {
            // The row is added before the key is stored, so "slot" itself lands in the new row.
            if (chave == "slot") pendente = tabela.Adicionar();
            if (pendente) tabela.Definir(*pendente, chave, valor);
        });
    }
    return true;
}

}  // namespace

// Columns are found by name, so these must match the labels of kSecaoUsuariosNGN. The label
// telephoneno2 has no column because LerUsuariosNGN renames it to telephoneno.
const FormaTabela kFormaUsuariosNGN = Forma({{"index", 30},
                                             {"servicename", 30},
                                             {"telephoneno", 30},
                                             {"publicip", 60},
                                             {"subnet", 30},
                                             {"gateway", 60},
                                             {"endpoint_domain_name", 30},
                                             {"protocol_portno", 30},
                                             {"the_endpoint_user_name", 30},
                                             {"the_sip_user_name", 30},
                                             {"the_sip_password", 30},
                                             {"vid", 30},
                                             {"ip_mode", 30},
                                             {"dhcp dhcp_option60", 30},
                                             {"pppoeuser", 30},
                                             {"pppoepassword", 30},
                                             {"dhcp_option60", 30},
                                             {"service_cos", 30},
                                             {"customer_cos", 30},
                                             {"potsqinqstate", 30},
                                             {"svlanid", 30},
                                             {"dhcp_value", 30},
                                             {"domainname", 30}},
                                            "index");
// The column names of both uplink forms are the keywords of their sections further down; renaming
// one means renaming the other.
const FormaTabela kFormaUplinkDHCP = Forma({{"slot", 30}, {"pon", 30}, {"onu", 30}, {"dhcp", 30}, {"dhcp_option60", 30}}, "slot");
const FormaTabela kFormaUplinkPPPoE =
    Forma({{"slot", 30}, {"pon", 30}, {"onu", 30}, {"pppoe", 30}, {"name", 30}, {"password", 30}}, "slot");
// Most names are the printed keys with blanks turned into underscores. masterdns and slavedns are
// not printed by the OLT: LerInterfacesNGN derives them from the order of the addresses.
const FormaTabela kFormaInterfacesNGN = Forma({{"index", 30},
                                               {"servicename", 30},
                                               {"protocaltype", 30},
                                               {"keepalive", 30},
                                               {"masterdns", 60},
                                               {"slavedns", 60},
                                               {"dhcp", 30},
                                               {"sipregaddr", 30},
                                               {"sipregport", 30},
                                               {"sipproxyaddr", 30},
                                               {"sipproxyport", 30},
                                               {"sipexpires", 30},
                                               {"mgc1ip", 30},
                                               {"mgc1port", 30},
                                               {"mgc2ip", 30},
                                               {"mgc2port", 30},
                                               {"mgc3ip", 30},
                                               {"mgc3port", 30}},
                                              "index");
// The opening columns of the user listing, in the same order, with publicip and gateway at size 30
// instead of 60.
const FormaTabela kFormaUsuarioNGN = Forma({{"index", 30},
                                            {"servicename", 30},
                                            {"telephoneno", 30},
                                            {"publicip", 30},
                                            {"subnet", 30},
                                            {"gateway", 30},
                                            {"endpoint_domain_name", 30},
                                            {"protocol_portno", 30},
                                            {"the_endpoint_user_name", 30},
                                            {"the_sip_user_name", 30},
                                            {"the_sip_password", 30}},
                                           "index");
// LerPortasVoz fills these by the printed key after blanks become underscores, so the spelling has
// to follow the OLT's, "slienceSp" included.
const FormaTabela kFormaPortasVoz =
    Forma({{"port", 30},          {"phonenum", 30},        {"vlan_id", 30},          {"code_mode", 30},      {"fax_mode", 30},
           {"slienceSp", 30},     {"echo_cancel", 30},     {"input_gain", 30},       {"output_gain", 30},    {"dtmf_mode", 30},
           {"heartbeat", 30},     {"potsqinqstate", 30},   {"service_cos", 30},      {"customer_cos", 30},   {"bind_type", 30},
           {"bind_adv_profile_id", 30}, {"fax_control_mode", 30}, {"port_activation", 30}, {"rms_state", 30}},
          "port");

// The second and third members are parallel lists: the keyword at one position gets the label at
// the same position, so an entry must be added to both at once. Several keywords can share a
// label, as public_g and public_gate both give gateway. "phone" has a label of its own so that the
// SIP port line can be told from the user line.
const SecaoNGN kSecaoUsuariosNGN{
    "!ngn user config",
    {"serv", "ph", "public_i", "public_s", "public_g", "pro", "usern", "sip_user_n", "sip_user_p", "user_in", "vid", "ip_m",
     "pppoeu", "passw", "phone", "dhcp_opt", "service_cos", "cus", "pots", "sv", "dhcp_v", "dom", "public_gate", "public_ip"},
    {"servicename", "telephoneno", "publicip", "subnet", "gateway", "protocol_portno", "the_endpoint_user_name",
     "the_sip_user_name", "the_sip_password", "index", "vid", "ip_mode", "pppoeuser", "pppoepassword", "telephoneno2",
     "dhcp_option60", "service_cos", "customer_cos", "potsqinqstate", "svlanid", "dhcp_value", "domainname", "gateway",
     "publicip"}};
const SecaoNGN kSecaoUplinkDHCP{"!ngn uplink dhcp config",
                                {"slot", "pon", "onu", "dhcp", "dhcp_option60"},
                                {"slot", "pon", "onu", "dhcp", "dhcp_option60"}};
const SecaoNGN kSecaoUplinkPPPoE{"!ngn pppoe config",
                                 {"slot", "pon", "onu", "pppoe", "name", "password"},
                                 {"slot", "pon", "onu", "pppoe", "name", "password"}};

// The closing marker is required too: an answer cut off before it counts as having no section, and
// the parsers fail instead of returning part of the list.
bool TemSecao(const LinhasSaida& linhas, const SecaoNGN& secao) { return ContemTodos(linhas, {secao.marcador, secao.marcador + " end"}); }

// Yields one list of pieces per line of the section. It works on a copy because FiltrarSecao
// changes the lines it is given. No list is empty: a line without separators gives one piece,
// which LerUsuariosNGN relies on when it takes the last.
std::vector<std::vector<std::string>> PecasDaSecao(const LinhasSaida& linhas, const SecaoNGN& secao, bool semVersaoIP) {
    LinhasSaida corpo = linhas;
    FiltrarSecao(corpo, secao.marcador);
    std::string texto = TextoSaida(corpo);
    // Removes the family word that stands between a keyword and its address, so that the value is
    // the address alone. The blanks around it keep the match to whole words.
    if (semVersaoIP) texto = Substituir(Substituir(texto, " ipv4 ", " "), " ipv6 ", " ");
    texto = MarcarPalavras(texto, secao.palavras, secao.rotulos);
    std::vector<std::vector<std::string>> resultado;
    for (const auto& linha : Linhas(texto)) {
        std::vector<std::string> pecas;
        // Cuts at each two-character "^@". The text after the last separator is a piece as well,
        // even when empty, which is why the test for the end comes after the piece is stored.
        for (size_t inicio = 0;;) {
            size_t fim = linha.find("^@", inicio);
            pecas.emplace_back(Aparar(std::string_view(linha).substr(inicio, fim == std::string::npos ? fim : fim - inicio)));
            if (fim == std::string::npos) break;
            inicio = fim + 2;
        }
        resultado.push_back(std::move(pecas));
    }
    return resultado;
}

// A user may take two lines, one for the user and one for its SIP port, joined by the user number.
// A "serv" line ending in "user_in 7" opens a row and closes it at 7; a "phone" line ending in
// "user_in 7" then reopens that row, while one ending in 8 starts another.
bool LerUsuariosNGN(const LinhasSaida& linhas, Tabela& tabela) {
    if (!TemSecao(linhas, kSecaoUsuariosNGN)) return false;
    std::optional<size_t> pendente;     // the row being filled
    std::optional<long long> lembrado;  // the user number of the row last started
    for (const auto& pecas : PecasDaSecao(linhas, kSecaoUsuariosNGN, true)) {
        // the user number closes every line of a user ("user_in N")
        long long numeroLinha = -1;
        // The number is read from the end of the line before its keys are walked, because a row
        // opened by an earlier key has to remember it already. -1 means that the line ends in
        // something else.
        if (!ParaInteiro(pecas.back(), numeroLinha)) numeroLinha = -1;
        auto iniciar = [&] {
            pendente = tabela.Adicionar();
            lembrado = numeroLinha;
        };
        // The key is taken by value because it may be renamed before it is stored.
        ParaCadaChave(pecas, [&](std::string chave, const std::string& valor) {
            if (chave == "servicename") {
                // the saved line writes the service name and the service COS with the same keyword
                if (pendente)
                    chave = "service_cos";
                else
                    iniciar();
            } else if (chave == "telephoneno2") {
                // the SIP port line of a user: it completes the row of the same user number
                chave = "telephoneno";
                // Only the last row is considered, so a SIP port line is joined to its user only
                // when no other row was started in between.
                if (lembrado == numeroLinha && tabela.Linhas() > 0)
                    pendente = tabela.Linhas() - 1;
                else
                    iniciar();
            } else if (chave == "publicip" && pendente && Contem(valor, "/")) {
                size_t barra = valor.find('/');
                tabela.Definir(*pendente, "publicip", valor.substr(0, barra));
                tabela.Definir(*pendente, "subnet", ConverterMascara(valor.substr(barra + 1)));
                return;
            }
            if (!pendente) return;
            tabela.Definir(*pendente, chave, valor);
            // The number ends the line's data, so the row is closed here. If it stayed open, the
            // next user's servicename would be taken for a service COS and written into this row.
            if (chave == "index") pendente.reset();
        });
    }
    return true;
}

bool LerUplinksDHCP(const LinhasSaida& linhas, Tabela& tabela) { return LerUplinks(linhas, kSecaoUplinkDHCP, tabela); }
bool LerUplinksPPPoE(const LinhasSaida& linhas, Tabela& tabela) { return LerUplinks(linhas, kSecaoUplinkPPPoE, tabela); }

// Accepts a line with exactly one colon: "port: 1" gives "port" and "1", while a heading without a
// colon or a line with two of them gives nothing and is skipped by the callers.
std::optional<std::pair<std::string, std::string>> ChaveValor(std::string_view linha) {
    auto partes = Dividir(linha, ':');
    if (partes.size() != 2) return std::nullopt;
    return std::make_pair(std::string(Aparar(partes[0])), std::string(Aparar(partes[1])));
}

bool LerInterfacesNGN(const LinhasSaida& linhas, Tabela& tabela) {
    if (!ContemTodos(linhas, {"servicename", "protocaltype"})) return false;
    std::optional<size_t> pendente;
    int dnsNoBloco = 0;
    for (const auto& linha : linhas) {
        auto kv = ChaveValor(linha);
        if (!kv) continue;
        auto [chave, valor] = *kv;
        // The index is printed behind a whole phrase, not a short key, so that phrase is
        // recognised and replaced by the column name.
        chave = Contem(chave, "the index of the ngn interface") ? "index" : EspacosParaSublinhado(chave);
        // These two keys have no column in the form.
        if (chave == "type" || chave == "prefix") continue;
        if (chave == "index") {
            pendente = tabela.Adicionar();
            dnsNoBloco = 0;
            // Keeps what stands before an opening parenthesis, so "2 (x)" gives "2"; without one,
            // find returns npos and the whole value is kept.
            tabela.Definir(*pendente, "index", std::string(Aparar(valor.substr(0, valor.find('(')))));
        } else if (chave == "ipContent") {
            // the first address of a block is the master DNS server, the second the slave
            if (pendente && dnsNoBloco < 2) tabela.Definir(*pendente, dnsNoBloco == 0 ? "masterdns" : "slavedns", valor);
            // Counts every address, also those past the second, so a third one is ignored instead
            // of replacing the slave; the next index starts the count again.
            ++dnsNoBloco;
        } else if (pendente) {
            tabela.Definir(*pendente, chave, SemPontoFinal(valor));
        }
    }
    return true;
}

// Reads lines as LerInterfacesNGN does, but the index is kept as printed and no final period is
// removed from the values.
bool LerUsuarioNGN(const LinhasSaida& linhas, Tabela& tabela) {
    if (!ContemTodos(linhas, {"servicename", "telephoneno"})) return false;
    std::optional<size_t> pendente;
    for (const auto& linha : linhas) {
        auto kv = ChaveValor(linha);
        if (!kv) continue;
        auto [chave, valor] = *kv;
        chave = Contem(chave, "the index of the ngn user") ? "index" : EspacosParaSublinhado(chave);
        // No value is set here: the index goes on to the next line, which stores it in the new row
        // like any other key.
        if (chave == "index") pendente = tabela.Adicionar();
        if (pendente) tabela.Definir(*pendente, chave, valor);
    }
    return true;
}

// Works in two passes, because a line such as "port: 1 phonenum: 5001" holds two colons and
// ChaveValor would reject it. The first pass cuts such lines in two, the second reads one pair per
// line.
bool LerPortasVoz(const LinhasSaida& linhas, Tabela& tabela) {
    if (!ContemTodos(linhas, {"phonenum", "vlan id"})) return false;
    // pairs the OLT prints side by side: the line is cut before the second word
    static const std::pair<const char*, const char*> kLadoALado[] = {
        {"port", "phonenum"}, {"vlan", "code"}, {"fax", "slienceSp"}, {"echo", "input"}, {"output", "dtmf"}};
    LinhasSaida trabalho;
    for (const auto& linha : linhas) {
        bool dividida = false;
        // The first pair that matches ends the search, so a line is cut once at most; a line that
        // matches none is copied whole to keep the order.
        for (const auto& [primeira, segunda] : kLadoALado)
            if ((dividida = DividirNoMarcador(trabalho, linha, primeira, segunda))) break;
        if (!dividida) trabalho.push_back(linha);
    }
    std::optional<size_t> pendente;
    for (const auto& linha : trabalho) {
        auto kv = ChaveValor(linha);
        if (!kv) continue;
        std::string chave = EspacosParaSublinhado(kv->first);
        // Each "port" opens a row, and what follows belongs to it until the next one.
        if (chave == "port") {
            pendente = tabela.Adicionar();
            tabela.Definir(*pendente, "port", kv->second);
        } else if (pendente) {
            tabela.Definir(*pendente, chave, SemPontoFinal(kv->second));
        }
    }
    return true;
}

// Goes through all rows by telephone number before trying the user number, so a telephone 12 wins
// over a user with index 12 wherever the rows stand. The result is the row's index in either case.
// A match whose index is not a number or does not fit an int is passed over and the search goes
// on.
std::optional<int> UsuarioDoTelefone(const Tabela& usuarios, long long telefone) {
    for (const char* coluna : {"telephoneno", "index"})
        for (size_t i = 0; i < usuarios.Linhas(); ++i) {
            long long n, indice;
            if (ParaInteiro(usuarios.Texto(i, coluna), n) && n == telefone && ParaInteiro(usuarios.Texto(i, "index"), indice) &&
                indice >= 0 && indice <= INT32_MAX)
                return int(indice);
        }
    return std::nullopt;
}

std::optional<std::string> RelatorioChamada(const LinhasSaida& linhas) {
    if (!ContemTodos(linhas, {"status:"})) return std::nullopt;
    std::string r;
    // Leaves out the first and last lines of the answer: of five lines the middle three are kept,
    // and fewer than three give an empty report. Writing i + 1 < size() avoids size() - 1, which
    // would wrap around on an empty list.
    for (size_t i = 1; i + 1 < linhas.size(); ++i) r += linhas[i] + "\r\n";
    return r;
}

// Picks the number just below the first gap in the sorted list, or one past the highest when there
// is no gap: 1, 2, 5 gives 4, a lone 8 gives 7, and 1, 2, 3 gives 4. The list is taken by value
// because it is filtered and sorted here. `ignorados` may be null; otherwise the numbers outside 0
// to kMaiorTelefone are appended to it.
int ProximoNumeroTelefone(std::vector<long long> emUso, std::vector<long long>* ignorados) {
    auto fora = [](long long n) { return n < 0 || n > kMaiorTelefone; };
    if (ignorados)
        for (long long n : emUso)
            if (fora(n)) ignorados->push_back(n);
    emUso.erase(std::remove_if(emUso.begin(), emUso.end(), fora), emUso.end());
    std::sort(emUso.begin(), emUso.end());
    // Starting at 1 makes a list whose lowest number is 3 or more count as having a gap at the
    // front. Duplicates differ by 0 and do no harm.
    long long anterior = 1;
    for (long long n : emUso) {
        if (n - anterior > 1) return int(n - 1);
        anterior = n;
    }
    // The empty list needs its own case, since anterior + 1 would give 2 and skip the first
    // number.
    return emUso.empty() ? 1 : int(anterior + 1);
}

}  // namespace orvalis::cli
