// The ONU channels: the online state polled every three seconds, and the full status report
// sent step by step (command line, then TL1).
#include "common/banco.hpp"
#include "common/log.hpp"
#include "common/texto.hpp"
#include "dominio/conexoes.hpp"
#include "drivers/cli/cli.hpp"
#include "drivers/tl1/onu_tl1.hpp"
#include "drivers/tl1/tl1.hpp"
#include "servidor/methods/callback/canal_cliente.hpp"

#include <functional>

namespace orvalis {

namespace {

// Thrown between the report's steps when the channel is cancelled; not a std::exception, so no
// step's handler takes it for a device failure.
struct Cancelado {};

// A date and time as the operators read it: dd/mm/yyyy hh:mm:ss.
std::string DataCurta(const DataHora& d) {
    // Works by position: "2024-03-05T14:07:09.000" gives "05/03/2024 14:07:09", and the
    // milliseconds are dropped.
    std::string t = d.Texto();  // yyyy-mm-ddThh:nn:ss.zzz
    // 19 characters reach the end of the seconds. Shorter text, such as an empty one, is returned
    // as it is, since substr starting past the end would throw.
    if (t.size() < 19) return t;
    return t.substr(8, 2) + "/" + t.substr(5, 2) + "/" + t.substr(0, 4) + " " + t.substr(11, 8);
}

std::string Potencia(const Tabela& t, const char* coluna, const char* unidade) {
    std::string v = t.Vazia() ? std::string() : t.Texto(0, coluna);
    for (auto& ch : v)
        if (ch == ',') ch = '.';
    return v + unidade;
}

// Returns false both when no connection data is found for the grant and when the OLT fails its
// connection test; achou tells the two apart, and erro matters only for the second.
bool PreparaCLI(const CanalCliente& canal, int uoID, cli::TCLI& CLI, std::string& erro, bool& achou) {
    auto dados = ConexaoCLIDaConcessao(canal.container.BancoSistema(), uoID);
    achou = dados.has_value();
    if (!achou) return false;
    CLI.DadosConexao = std::move(*dados);
    CLI.DefinirCodePage(CodePage(canal.container.Config().codePage));
    return CLI.TestaConexao(erro);
}

}  // namespace

void CallBackStatusONU(const CanalCliente& canal, const PedidoOnu& p) {
    cli::TCLI CLI;
    std::string erro;
    bool achou = false;
    try {
        if (!PreparaCLI(canal, p.uoID, CLI, erro, achou)) {
            SalvarLog(achou ? "Erro ao testar OLT!|" + erro : std::string("Servidor não localizado"));
            return;
        }
    } catch (const std::exception& e) {
        SalvarLog(std::string("Erro ao abrir banco de dados!|") + MensagemSemValores(e));
        return;
    }
    int falhas = 0;
    // a cancelled channel stops polling at once; the OLT's session closes with CLI
    while (falhas <= 2 && canal.Ativo()) {
        try {
            if (!canal.Dormir(3000)) return;
            const bool ligada = CLI.Onu.Ligada(p.Slot, p.Pon, p.Numero);
            if (ligada) {
                Tabela portas("PortasLan");
                if (CLI.Onu.Lan.ListarPortas(p.Slot, p.Pon, p.Numero, portas)) canal.EnviarTabela("PortasLan", portas);
            }
            auto entrega = canal.Enviar("StatusOnu", true, ligada ? "True" : "False");
            falhas = entrega.entregue ? 0 : falhas + 1;
            if (PedeCancelar(entrega.resposta)) break;
        } catch (const std::exception&) {
            ++falhas;
        }
    }
}

// Runs the report as a chain of steps over two sessions, the OLT's command line and TL1. A missing
// connection ends it, a failing data step is reported and the next one runs, and cancellation
// leaves without closing messages.
void CallBackDadosONU(const CanalCliente& canal, const PedidoOnu& p) {
    auto msg = [&](const std::string& texto, bool ok = true) { canal.Enviar("msg", ok, texto); };
    // Progress tick; a data step sends it whether it worked or not. A full report sends 12, three
    // while connecting and nine for the data steps, or 13 with the Wi-Fi step. An offline ONU
    // stops at 4.
    auto pgs = [&] { canal.Enviar("pgs", true); };
    try {
        // Wrapped in a lambda called at once so that a return inside ends the report but still
        // reaches the two closing messages at the bottom. CLI and TL1 live in it, so both are
        // destroyed before those are sent.
        [&] {
            msg("Conectando com o banco de dados...");
            std::optional<cli::TDadosConexao> dadosCli;
            std::optional<tl1::TDadosConexaoTL1> dadosTl1;
            try {
                dadosCli = ConexaoCLIDaConcessao(canal.container.BancoSistema(), p.uoID);
                dadosTl1 = ConexaoTL1DaConcessao(canal.container.BancoSistema(), p.uoID);
            } catch (const std::exception& e) {
                return msg(std::string("Erro ao abrir banco de dados!|") + e.what(), false);
            }
            if (!dadosCli || !dadosTl1) return msg("OLT não localizadao", false);
            const CodePage cp(canal.container.Config().codePage);

            pgs();
            msg("Estabelecendo conexão com a OLT...");
            cli::TCLI CLI;
            CLI.DadosConexao = std::move(*dadosCli);
            CLI.DefinirCodePage(cp);
            std::string erro;
            if (!CLI.TestaConexao(erro)) return msg("Erro ao conectar com a OLT!|" + erro, false);
            pgs();
            msg("OLT Conectada com sucesso: " + CLI.getVersaoFirmware());
            canal.Dormir(100);

            msg("Conectando com TL1...");
            tl1::TTL1 TL1;
            TL1.DadosConexao = std::move(*dadosTl1);
            TL1.DefinirCodePage(cp);
            if (!TL1.TestaConexao(erro)) return msg("Erro ao conectar com TL1!|" + erro, false);
            msg("TL1 conectado com sucesso!");
            canal.Dormir(200);
            pgs();

            // One data step: start text, operation, data message or failure, pause, "pgs".
            auto passo = [&](const char* inicio, const char* palavra, const char* prefixoFalha, bool pausa,
                             const std::function<std::optional<std::string>(std::string& falha)>& operacao) {
                // a cancelled report asks the devices nothing more
                if (!canal.Ativo()) throw Cancelado{};
                if (*inicio) msg(inicio);
                bool falhou = false;
                try {
                    std::string falha;
                    // An operation sends its own data message and returns a value, whose text is
                    // not used; nullopt means failure, with the reason in falha.
                    if (auto conteudo = operacao(falha)) {
                        (void)conteudo;
                    } else {
                        msg(prefixoFalha + falha, false);
                        falhou = true;
                    }
                } catch (const std::exception& e) {
                    // A device error stays inside its step, so the following steps still run.
                    // Cancelado is not caught here and ends the whole report.
                    msg(std::string("Erro desconhecido ") + palavra + "!|" + e.what(), false);
                    falhou = true;
                }
                if (falhou && pausa) canal.Dormir(200);
                pgs();
            };
            auto tabelaCli = [&](const char* objeto, const std::function<bool(Tabela&)>& op) {
                // objeto and op are copied because the returned operation runs after tabelaCli has
                // returned; the rest outlives it and is held by reference.
                return [&, objeto, op](std::string& falha) -> std::optional<std::string> {
                    Tabela t(objeto);
                    if (!op(t)) {
                        falha = CLI.LastError;
                        return std::nullopt;
                    }
                    canal.EnviarTabela(objeto, t);
                    return std::string();
                };
            };
            auto tabelaTl1 = [&](const char* objeto, const std::function<bool(Tabela&, std::string&)>& op) {
                return [&, objeto, op](std::string& falha) -> std::optional<std::string> {
                    Tabela t(objeto);
                    std::string e;
                    if (!op(t, e)) {
                        falha = TL1.LastErro().empty() ? e : TL1.LastErro();
                        return std::nullopt;
                    }
                    canal.EnviarTabela(objeto, t);
                    return std::string();
                };
            };

            passo("Obtendo LastON, LastOFF...", "LastON, LastOFF", "Erro ao obter LastON, LastOFF!|", false, [&](std::string& falha) {
                DataHora on, off;
                if (!CLI.Onu.LastOnOff(p.Slot, p.Pon, p.Numero, on, off)) {
                    falha = CLI.LastError;
                    return std::optional<std::string>();
                }
                canal.Enviar("LastONOFF", true, DataCurta(on) + "|" + DataCurta(off));
                return std::optional<std::string>("");
            });
            // Ligada runs outside passo, so the cancellation test is repeated here. An exception
            // from it is not confined to a step: it ends the report through the outer handler.
            if (!canal.Ativo()) throw Cancelado{};
            const bool ligada = CLI.Onu.Ligada(p.Slot, p.Pon, p.Numero);
            canal.Enviar("OnuLigada", true, ligada ? "True" : "False");
            // The remaining steps are for an ONU that is on; the closing messages are still sent.
            if (!ligada) return;
            // The failure prefix is empty because this operation never returns nullopt: a failure
            // can only come as an exception.
            passo("Obtendo distância da ONU...", "Distância", "", false, [&](std::string&) {
                canal.Enviar("Distancia", true, std::to_string(CLI.Onu.Distancia(p.Slot, p.Pon, p.Numero)));
                return std::optional<std::string>("");
            });
            passo("Obtendo nível de sinal da ONU...", "Nível de Sinal", "Erro ao obter nível de sinal da ONU!|", false,
                  [&](std::string& falha) {
                      Tabela t("NivelSinal");
                      if (!CLI.Onu.NivelSinal(p.Slot, p.Pon, p.Numero, t)) {
                          falha = CLI.LastError;
                          return std::optional<std::string>();
                      }
                      // One text with three parts in fixed order, for example "-21.5 dbm|-23.1
                      // dbm|45 °C".
                      canal.Enviar("NivelSinal", true,
                                   Potencia(t, "recv_power", " dbm") + "|" + Potencia(t, "olt_recv_power", " dbm") + "|" +
                                       Potencia(t, "temperature", " °C"));
                      return std::optional<std::string>("");
                  });
            passo("Listando Portas LAN...", "Portas Lan", "Erro ao listar Portas LAN!|", false,
                  tabelaCli("PortasLan", [&](Tabela& t) { return CLI.Onu.Lan.ListarPortas(p.Slot, p.Pon, p.Numero, t); }));
            passo("Obtendo IP / DHCP Server...", "Listar IP / DHCP Server", "Erro ao listar IP / DHCP Server!|", false,
                  tabelaCli("IpLan", [&](Tabela& t) { return CLI.Onu.Lan.ListarIP(p.Slot, p.Pon, p.Numero, t); }));
            passo("Obtendo dados da VLAN...", "Listar Vlan", "Erro ao listar Vlan!|", true,
                  tabelaCli("VlanCLI", [&](Tabela& t) { return CLI.Onu.Vlan.Listar(p.Slot, p.Pon, p.Numero, t); }));
            passo("Obtendo dados da WAN by CLI...", "Listar WAN by CLI", "Erro ao listar WAN by CLI!|", true,
                  tabelaCli("WanCLI", [&](Tabela& t) { return CLI.Onu.Wan.Listar(p.Slot, p.Pon, p.Numero, t); }));
            // From here TL1 is asked, which is given the ONU's serial where the command line used
            // its number.
            passo("Obtendo dados da WAN by TL1...", "obter dados da WAN by TL1", "Erro ao obter dados da WAN by TL1!|", true,
                  tabelaTl1("WanTL1", [&](Tabela& t, std::string& e) { return TL1.Onu->Wan.Listar(p.Slot, p.Pon, p.Serial, t, e); }));
            // The model is compared exactly; another spelling skips the step without a message.
            if (p.Modelo == "AN5506-04-F1" || p.Modelo == "AN5506-02-F")
                passo("Obtendo dados do WIFI...", "obter dados do WIFI", "Erro ao obter dados do WIFI!|", true,
                      tabelaTl1("WifiTL1", [&](Tabela& t, std::string& e) { return TL1.Onu->WIFI.Listar(p.Slot, p.Pon, p.Serial, t, e); }));
            passo("Obtendo dados de usuários...", "obter dados de usuários", "Erro ao obter dados de usuários!|", true,
                  tabelaTl1("UsersTL1", [&](Tabela& t, std::string& e) { return TL1.Onu->Usuarios.Listar(p.Slot, p.Pon, p.Serial, t, e); }));
        }();
    } catch (const Cancelado&) {
        return;  // its access ended: nothing more is sent
    } catch (const std::exception& e) {
        msg(std::string("Erro desconhecido: ") + e.what(), false);
    }
    // Sent after a complete report, an offline ONU and a failure alike, so these two mark the end
    // and not success.
    canal.Enviar("pgsFim", true);
    canal.Enviar("fim", false, "Processo concluído!");
}

}  // namespace orvalis
