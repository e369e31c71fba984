/*
 * Turns requests about a MikroTik router into RouterOS API sentences and its replies into tables,
 * texts or a yes or no. Conectar opens the API connection that the other methods query, except
 * TestaMikrotik, which uses a client of its own. ListaClientesConectados is the largest path: it
 * fetches several replies, makes one row per session or lease, then joins interfaces and traffic
 * to those rows through IndicePrimeira. FormataUptime and FormataBytes turn the router's raw texts
 * into what the table shows. FLastErro carries the text of failures that methods record, and a
 * later success does not clear it.
 */
#include "drivers/routeros/mikrotik_api.hpp"

#include "common/texto.hpp"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace orvalis::routeros {

// With an empty value the name goes out as a bare word, which is how commands are built: "/ping"
// stays "/ping", while "count" with "3" becomes "=count=3". An empty value therefore never yields
// "=name=".
std::string AdicionaParametro(const std::string& nome, const std::string& valor) {
    return valor.empty() ? nome : "=" + nome + "=" + valor;
}

bool TMikrotikAPI::Conectar() {
    // Cleared first, so a refused login or an exception leaves the object marked unconnected.
    FConectado = false;
    try {
        if (API->Connect(DadosConexao.Host, DadosConexao.Login, DadosConexao.Senha, std::to_string(DadosConexao.Porta))) {
            FConectado = true;
            return true;
        }
        FLastErro = API->LastError();
    } catch (const std::exception& e) {
        FLastErro = e.what();
    }
    return false;
}

// Logs in with a separate client, so a test does not disturb the connection held in API. A refused
// login or a trap gives the "Erro" text; an exception gives an empty string, with the reason in
// FLastErro.
std::string TMikrotikAPI::TestaMikrotik(const std::string& Host, const std::string& Login, const std::string& Senha, int Porta) {
    TRosApiClient cliente;
    cliente.Timeout = 3000;
    try {
        if (cliente.Connect(Host, Login, Senha, std::to_string(Porta))) {
            auto recurso = cliente.Query({"/system/resource/print"}, true);
            if (!recurso->Trap()) {
                auto identidade = cliente.Query({"/system/identity/print"}, true);
                if (!identidade->Trap())
                    return "Sucesso!\r\rVersão...: " + recurso->ValueByName("version") + "\r" + "Identity.: " +
                           identidade->ValueByName("name");
            }
        }
        return "Erro: \r\r" + cliente.LastError();
    } catch (const std::exception& e) {
        FLastErro = e.what();
        return {};
    }
}

// Lists the matching sessions, removes them one by one and lists again; the second list decides
// the answer. proplist must include .id, since the removal names each row by it. When nothing
// matched in the first place, the answer is also true if the second list is empty.
bool TMikrotikAPI::Desconecta(const std::string& comandoLista, const std::string& comandoRemover, const std::string& proplist,
                              const std::string& filtro) {
    try {
        auto lista = API->Query({comandoLista, "=.proplist=" + proplist, filtro}, true);
        if (lista->Trap()) {
            FLastErro = API->LastError();
            return false;
        }
        for (; !lista->Eof(); lista->Next()) {
            API->Execute({comandoRemover, "=.id=" + lista->ValueByName(".id")});
            // The outcome of Execute is read from LastError. The first failure stops the loop, and
            // the rows already removed stay removed.
            if (!API->LastError().empty()) {
                FLastErro = API->LastError();
                return false;
            }
        }
        // a subscriber that reconnected at once is still there: not disconnected
        return API->Query({comandoLista, "=.proplist=" + proplist, filtro}, true)->Eof();
    } catch (const std::exception& e) {
        FLastErro = e.what();
        return false;
    }
}

bool TMikrotikAPI::DesconectaCliente(dcTipo ATipoConexao, const std::string& ALogin) {
    switch (ATipoConexao) {
        case dcPPPoE: return Desconecta("/ppp/active/print", "/ppp/active/remove", ".id,name", "?name=" + ALogin);
        case dcDHCP: {
            // Six pairs of digits and five colons make 17 characters (12 + 5). Only this shape is
            // tested, not the digits; any other login is looked up as a circuit id.
            bool mac = ALogin.size() == 17 && std::count(ALogin.begin(), ALogin.end(), ':') == 5;
            return Desconecta("/ip/dhcp-server/lease/print", "/ip/dhcp-server/lease/remove",
                              ".id,agent-circuit-id,active-mac-address",
                              (mac ? "?active-mac-address=" : "?agent-circuit-id=") + ALogin);
        }
        // Other connection types are refused without touching FLastErro.
        default: return false;
    }
}

// The order matters: the PPPoE branch of ListaClientesConectados fills ID to Radius by position,
// so a column added or moved among them must be matched there. INTERFACE and the traffic columns
// are set later by name.
Tabela TabelaMkConectados() {
    Tabela t("tblMkConectados");
    t.AdicionarColuna("ID", TipoCampo::Texto, 10);
    t.AdicionarColuna("Numero", TipoCampo::Inteiro);
    t.AdicionarColuna("idMikrotik", TipoCampo::Inteiro);
    t.AdicionarColuna("NomeMikrotik", TipoCampo::Texto, 45);
    t.AdicionarColuna("TipoAuth", TipoCampo::Texto, 45);
    t.AdicionarColuna("idSessao", TipoCampo::Texto, 20);
    t.AdicionarColuna("Login", TipoCampo::Texto, 45);
    t.AdicionarColuna("MAC", TipoCampo::Texto, 20);
    t.AdicionarColuna("IP", TipoCampo::Texto, 20);
    t.AdicionarColuna("Uptime", TipoCampo::Texto, 20);
    t.AdicionarColuna("UptimeSeg", TipoCampo::Inteiro);
    t.AdicionarColuna("Radius", TipoCampo::Texto, 1);
    t.AdicionarColuna("INTERFACE", TipoCampo::Texto, 60);
    t.AdicionarColuna("Download", TipoCampo::Texto, 10);
    t.AdicionarColuna("Upload", TipoCampo::Texto, 10);
    // A double holds whole byte counts exactly up to 2^53, far beyond a 32-bit integer.
    t.AdicionarColuna("Bytes_down", TipoCampo::Real);
    t.AdicionarColuna("Bytes_up", TipoCampo::Real);
    return t;
}

namespace {

// The whole text must be a number: "12" gives 12, while "12k" and an empty text give 0.
double Numero(const std::string& texto) {
    try {
        size_t usados = 0;
        double v = std::stod(texto, &usados);
        return usados == texto.size() ? v : 0;
    } catch (...) {
        return 0;
    }
}

// Stores each counter twice: as text with a unit for display, and as a number that can be sorted
// or summed.
void DefinirTrafego(Tabela& t, size_t linha, const std::string& down, const std::string& up) {
    t.Definir(linha, "Download", FormataBytes(down));
    t.Definir(linha, "Upload", FormataBytes(up));
    t.Definir(linha, "Bytes_down", Numero(down));
    t.Definir(linha, "Bytes_up", Numero(up));
}

// The first row holding each text of a column, for merging replies in one pass.
class IndicePrimeira {
public:
    IndicePrimeira(const Tabela& t, const std::string& coluna) {
        size_t c = t.PosicaoColuna(coluna);
        // Walks from the last row to the first so that the earliest one overwrites the others: a
        // text on rows 2 and 5 maps to 2. The map is a snapshot, so it must be built after the
        // column is filled.
        for (size_t l = t.Linhas(); l-- > 0;)
            if (const auto* s = std::get_if<std::string>(&t.Obter(l, c))) linhas_[*s] = l;
    }
    std::optional<size_t> Achar(const std::string& valor) const {
        auto it = linhas_.find(valor);
        return it == linhas_.end() ? std::nullopt : std::optional<size_t>(it->second);
    }

private:
    std::unordered_map<std::string, size_t> linhas_;
};

}  // namespace

bool TMikrotikAPI::ListaClientesConectados(bool PPPoE, bool DHCP, int idMikrotik, const std::string& NomeMikrotik, Tabela& t,
                                           std::string& erro) {
    erro.clear();
    try {
        // Starts from an empty table, so rows from an earlier call never mix with these.
        t = TabelaMkConectados();
        auto falhou = [&](const TRosApiResult& r) {
            if (r.Trap()) FLastErro = API->LastError();
            return r.Trap();
        };
        if (PPPoE) {
            // The three replies are fetched before any row is added, so a trap in one of them
            // leaves no half-filled sessions.
            auto ativos = API->Query({"/ppp/active/print"}, true);
            if (falhou(*ativos)) return false;
            auto interfaces = API->Query({"/interface/print", "=.proplist=name,rx-byte,tx-byte", "?type=pppoe-in"}, true);
            if (falhou(*interfaces)) return false;
            auto enderecos = API->Query({"/ip/address/print", "=.proplist=interface,network", "?dynamic=true"}, true);
            if (falhou(*enderecos)) return false;
            int numero = 0;
            for (; !ativos->Eof(); ativos->Next()) {
                std::string uptime = ativos->ValueByName("uptime");
                // Values follow the column order of TabelaMkConectados up to Radius. The uptime is
                // formatted twice, as text (mode 0) and as seconds (mode 1), and "R" or "L" tells
                // whether the session came through RADIUS.
                t.Adicionar({ativos->ValueByName(".id"), ++numero, idMikrotik, NomeMikrotik, std::string("PPPoE"),
                             ativos->ValueByName("session-id"), ativos->ValueByName("name"), ativos->ValueByName("caller-id"),
                             ativos->ValueByName("address"), FormataUptime(uptime, 0),
                             int32_t(Numero(FormataUptime(uptime, 1))),
                             std::string(ativos->ValueByName("radius") == "true" ? "R" : "L")});
            }
            // First join: on a point-to-point link the router's dynamic address has the
            // subscriber's IP as its network, which leads from the session's row to its interface
            // name.
            IndicePrimeira porIp(t, "IP");
            for (; !enderecos->Eof(); enderecos->Next())
                if (auto l = porIp.Achar(enderecos->ValueByName("network")))
                    t.Definir(*l, "INTERFACE", enderecos->ValueByName("interface"));
            // Second join, by the interface names just filled in, so it cannot move above the
            // previous loop. The router's tx is the subscriber's download and its rx the upload.
            IndicePrimeira porInterface(t, "INTERFACE");
            for (; !interfaces->Eof(); interfaces->Next())
                if (auto l = porInterface.Achar(interfaces->ValueByName("name")))
                    DefinirTrafego(t, *l, interfaces->ValueByName("tx-byte"), interfaces->ValueByName("rx-byte"));
        }
        if (DHCP) {
            auto leases = API->Query({"/ip/dhcp-server/lease/print",
                                      "=.proplist=.id,active-address,active-mac-address,agent-circuit-id,radius"},
                                     true);
            if (falhou(*leases)) return false;
            auto filas = API->Query({"/queue/simple/print", "=.proplist=name,target,bytes"}, true);
            if (falhou(*filas)) return false;
            // DHCP rows follow any PPPoE rows in the same table, but their numbering starts again
            // at 1.
            int numero = 0;
            for (; !leases->Eof(); leases->Next()) {
                std::string mac = leases->ValueByName("active-mac-address");
                std::string circuito(Aparar(leases->ValueByName("agent-circuit-id")));
                size_t l = t.Adicionar();
                t.Definir(l, "ID", leases->ValueByName(".id"));
                t.Definir(l, "idMikrotik", idMikrotik);
                t.Definir(l, "NomeMikrotik", NomeMikrotik);
                t.Definir(l, "Numero", ++numero);
                t.Definir(l, "TipoAuth", std::string("DHCP"));
                t.Definir(l, "MAC", mac);
                // A lease without a circuit id is identified by its MAC. DesconectaCliente accepts
                // either form.
                t.Definir(l, "Login", circuito.empty() ? mac : circuito);
                t.Definir(l, "IP", leases->ValueByName("active-address"));
                t.Definir(l, "Radius", std::string(leases->ValueByName("radius") == "true" ? "R" : "L"));
            }
            // Covers the PPPoE rows too when both kinds were asked for; if an IP appears twice,
            // the first row receives the traffic.
            IndicePrimeira porIp(t, "IP");
            for (; !filas->Eof(); filas->Next()) {
                std::string alvo = filas->ValueByName("target");
                // Cuts the three characters of a "/32" suffix, leaving the bare address that the
                // IP column holds.
                alvo = alvo.size() >= 3 ? alvo.substr(0, alvo.size() - 3) : std::string();
                if (auto l = porIp.Achar(alvo)) {
                    std::string bytes = filas->ValueByName("bytes");
                    size_t barra = bytes.find('/');
                    // The counter pair is upload first: "500/2000" gives up 500 and down 2000.
                    // Without a slash the whole text is the upload, and the empty download counts
                    // as 0.
                    std::string up = bytes.substr(0, barra), down = barra == std::string::npos ? "" : bytes.substr(barra + 1);
                    DefinirTrafego(t, *l, down, up);
                }
            }
        }
        return true;
    } catch (const std::exception& e) {
        FLastErro = e.what();
        // Unlike a trap, which answers false, an exception is recorded and passed on, so callers
        // must handle both.
        throw;
    }
}

bool TMikrotikAPI::AlteraVelocidade(const std::string& ALogin, const std::string& Velocidade) {
    struct Plano {
        const char *limite, *rajada, *total;
    };
    // The key must match exactly, capitals included: "10Mbps" is found, "10mbps" is refused.
    static const std::map<std::string, Plano> kPlanos = {
        {"1Mbps", {"1M/1M", "1024k/1024k", "1M"}},         {"2Mbps", {"2M/2M", "2048k/2048k", "2M"}},
        {"3Mbps", {"3M/3M", "3072k/3072k", "3M"}},         {"4Mbps", {"4M/4M", "4096k/4096k", "4M"}},
        {"5Mbps", {"5M/5M", "5120k/5120k", "5M"}},         {"10Mbps", {"10M/10M", "10240k/10240k", "10M"}},
        {"15Mbps", {"15M/15M", "15360k/15360k", "15M"}},   {"20Mbps", {"20M/20M", "20480k/20480k", "20M"}},
        {"25Mbps", {"25M/25M", "25600k/25600k", "25M"}},   {"50Mbps", {"50M/50M", "51200k/51200k", "50M"}},
        {"100Mbps", {"100M/100M", "102400k/102400k", "100M"}}, {"1Gbps", {"1000M/1000M", "1000M/1000M", "1000M"}},
    };
    auto plano = kPlanos.find(Velocidade);
    if (plano == kPlanos.end()) {
        // a queue set with empty limits would leave the subscriber without any
        FLastErro = "Velocidade desconhecida: " + Velocidade;
        return false;
    }
    // The subscriber's queue is recognised by its comment, which must hold the login.
    auto filas = API->Query({"/queue/simple/print", "?comment=" + ALogin}, true);
    if (filas->Trap()) {
        FLastErro = API->LastError();
        return false;
    }
    const Plano& p = plano->second;
    for (; !filas->Eof(); filas->Next()) {
        // A second check besides the router's own filter, before anything is written.
        if (!Contem(filas->ValueByName("comment"), ALogin)) continue;
        API->Execute({"/queue/simple/set", "=.id=" + filas->ValueByName(".id"), std::string("=limit-at=") + p.limite,
                      std::string("=max-limit=") + p.limite, std::string("=burst-limit=") + p.rajada,
                      std::string("=burst-threshold=") + p.rajada, std::string("=max-limit=") + p.total,
                      std::string("=total-max-limit=") + p.total});
        // Stops at the first queue the router refuses; queues set before it keep the new speed.
        if (!API->LastError().empty()) {
            FLastErro = API->LastError();
            return false;
        }
    }
    // Also reached when no queue carried the comment, so true does not prove that a limit changed.
    return true;
}

namespace {
// Reads one field of a command's first row. An empty answer may be a failure or an empty field;
// erro is written only on failure and otherwise keeps its earlier text.
std::string LerUm(TRosApiClient& api, const char* comando, const char* campo, std::string& erro) {
    try {
        auto r = api.Query({comando}, true);
        if (r->Trap()) {
            erro = api.LastError();
            return {};
        }
        return r->ValueByName(campo);
    } catch (const std::exception& e) {
        erro = e.what();
        return {};
    }
}
}  // namespace

std::string TMikrotikAPI::getVersao() { return LerUm(*API, "/system/resource/print", "version", FLastErro); }
std::string TMikrotikAPI::getIdentify() { return LerUm(*API, "/system/identity/print", "name", FLastErro); }

bool TMikrotikAPI::Ping(std::unique_ptr<TRosApiResult>& RetornoAPI, const std::string& Host, int Count, int Tamanho, int TimeOut,
                        int TTL, int DSCP) {
    std::vector<std::string> pedido{AdicionaParametro("/ping"), AdicionaParametro("address", Host)};
    // Options of zero or less are left out, so the router applies its own defaults.
    for (auto [nome, valor] : {std::pair{"count", Count}, {"size", Tamanho}, {"ttl", TTL}, {"dscp", DSCP}, {"timeout", TimeOut}})
        if (valor > 0) pedido.push_back(AdicionaParametro(nome, std::to_string(valor)));
    // The reply goes to the caller unexamined: true means that Query returned, and a trap has to
    // be looked for in RetornoAPI.
    RetornoAPI = API->Query(pedido, false);
    return true;
}

bool TMikrotikAPI::Traceroute(std::unique_ptr<TRosApiResult>& RetornoAPI, const std::string& Host, int Count, int, int, bool UseDns,
                              int) {
    // Here count is sent whatever its value, unlike in Ping. The caller checks the reply for a
    // trap.
    RetornoAPI = API->Query({AdicionaParametro("/tool/traceroute"), AdicionaParametro("address", Host),
                             AdicionaParametro("use-dns", UseDns ? "yes" : "no"), "=count=" + std::to_string(Count)},
                            false);
    return true;
}

bool TMikrotikAPI::TrafegoPPPoE(std::unique_ptr<TRosApiResult>& RetornoAPI, const std::string& Login) {
    try {
        // RouterOS names the dynamic interface of a PPPoE session after its login: "user1" is
        // monitored as "<pppoe-user1>".
        RetornoAPI = API->Query({AdicionaParametro("/interface/monitor-traffic"), AdicionaParametro("interface", "<pppoe-" + Login + ">")},
                                false);
        return true;
    } catch (...) {
        // Only the false tells of the failure; FLastErro keeps its earlier text.
        return false;
    }
}

// Collects digits until a unit letter uses them. "1w2d3h4m5s" gives 9 days, 3 h, 4 min and 5 s:
// "9d 03:04:05", or 788645 in mode 1. Digits with no unit after them are ignored, so "45" counts
// as 0.
std::string FormataUptime(const std::string& texto, int modo) {
    long long dias = 0, horas = 0, minutos = 0, segundos = 0;
    std::string digitos;
    for (char c : texto) {
        if (c >= '0' && c <= '9') {
            digitos += c;
            continue;
        }
        // a unit without digits counts as 0, and so does a number no uptime reaches (the sums
        // below stay far inside a long long)
        long long n = 0;
        if (!digitos.empty() && (digitos.size() > 9 || !ParaInteiro(digitos, n))) n = 0;
        switch (c) {
            // Weeks and days add up in the same total; for the other units a repeated letter
            // replaces the earlier value.
            case 'w': dias += 7 * n; break;
            case 'd': dias += n; break;
            case 'h': horas = n; break;
            case 'm': minutos = n; break;
            case 's': segundos = n; break;
            // Skips the clearing below, so digits on both sides of a dropped character join:
            // "1:2s" reads as 12 seconds.
            default: continue;  // other characters are dropped
        }
        digitos.clear();
    }
    if (modo == 1) return std::to_string(dias * 86400 + horas * 3600 + minutos * 60 + segundos);
    // The day part appears only from one day on; hours stay below 24 only if the router's text
    // keeps them so.
    if (dias == 0) return Formatar("%02lld:%02lld:%02lld", horas, minutos, segundos);
    return Formatar("%02lldd %02lld:%02lld:%02lld", dias, horas, minutos, segundos);
}

double Arredonda2(double x) {
    double milesimos = std::trunc(x * 1000);
    return std::nearbyint(milesimos / 10) / 100;  // the default rounding mode rounds halves to even
}

// KB is the smallest unit, so 512 bytes give "0.5KB"; text that is no number gives "0KB".
std::string FormataBytes(const std::string& texto) {
    double n = Numero(texto);
    const char* unidade = "KB";
    double divisor = 1024;
    // Tested from the largest unit down, on the value before rounding: 1048575 bytes are still KB
    // and show as "1024KB".
    if (n >= 1099511627776.0) unidade = "TB", divisor = 1099511627776.0;
    else if (n >= 1073741824.0) unidade = "GB", divisor = 1073741824.0;
    else if (n >= 1048576.0) unidade = "MB", divisor = 1048576.0;
    // This format drops trailing zeros: 2048 bytes give "2KB", 1536 give "1.5KB".
    std::string r = Formatar("%.15g", Arredonda2(n / divisor));
    // Follows the process locale: where the decimal separator is a comma, 1536 bytes show as
    // "1,5KB".
    const char* ponto = std::localeconv()->decimal_point;
    if (ponto && *ponto != '.')
        for (char& c : r)
            if (c == '.') c = *ponto;
    return r + unidade;
}

}  // namespace orvalis::routeros
