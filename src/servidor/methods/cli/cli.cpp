// Command-line-backed methods: one ONU's services and state, and the OLT-wide voice and VLAN
// tables, each through a fresh telnet session to the OLT of the grant named by `uoID`.
#include "dominio/conexoes.hpp"
#include "servidor/methods/cli/cli_metodos.hpp"
#include "servidor/methods/cli/sessao_cli.hpp"
#include "servidor/methods/grupos.hpp"

#include <charconv>

namespace orvalis {

namespace {

using cli::TCLI;
using Lista = std::optional<TFDJSONDataSets>;
using OperacaoOnu = bool (*)(TCLI&, int, int, int, Tabela&);

// The listings of one ONU differ only in the driver call and the fixed message.
Lista ListagemOnu(TMetodosFH& c, const char* metodo, int uoID, int Slot, int Pon, int Numero, std::string& Erro,
                  const std::string& mensagem, OperacaoOnu op) {
    // The ONU's address is bound here, so ListagemCLI sees the same two-argument operation as for
    // an OLT-wide table.
    return ListagemCLI(c, metodo, uoID, Erro, mensagem, [&](TCLI& s, Tabela& t) { return op(s, Slot, Pon, Numero, t); });
}

// Chamada is pasted after "s.Onu.", so it may be a dotted path: Lan.ListarPortas becomes
// s.Onu.Lan.ListarPortas(a, b, n, t). The lambda must capture nothing, or it would no longer
// convert to the function pointer OperacaoOnu. #Nome hands the method's own name to the error
// handling.
#define CLI_LISTAGEM_ONU(Nome, Mensagem, Chamada)                                                                     \
    Lista Nome(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, int Numero, std::string& Erro) {      \
        return ListagemOnu(c, #Nome, uoID, Slot, Pon, Numero, Erro, Mensagem,                                        \
                           [](TCLI& s, int a, int b, int n, Tabela& t) { return s.Onu.Chamada(a, b, n, t); });      \
    }

// CliLanListar and CliOnuPortasLanListar make the same driver call and differ only in name and
// message, so a change to Lan.ListarPortas reaches both.
CLI_LISTAGEM_ONU(CliAcessoRemotoListar, "Erro ao obter dados do acesso remoto", AcessoRemoto.Listar)
CLI_LISTAGEM_ONU(CliLanListar, "Erro ao listar Portas LAN", Lan.ListarPortas)
CLI_LISTAGEM_ONU(CliOnuPortasLanListar, "Erro ao listar portas LAN by CLI", Lan.ListarPortas)
CLI_LISTAGEM_ONU(CliOnuPortasLanIPListar, "Erro ao listar IPs da LAN by CLI", Lan.ListarIP)
CLI_LISTAGEM_ONU(CliOnuUsuariosListar, "Erro ao usuários da ONU by CLI", Usuarios.Listar)
CLI_LISTAGEM_ONU(CliOnuWifiListar, "Erro ao listar WIFI by CLI", WIFI.Listar)
CLI_LISTAGEM_ONU(CliVlanListar, "Erro ao listar Vlans by CLI", Vlan.Listar)
CLI_LISTAGEM_ONU(CliWanListar, "Erro ao listar Wan by CLI", Wan.Listar)
CLI_LISTAGEM_ONU(CliOnuVoipListarPortas, "Erro ao listar portas FXS da ONU", VoIP.ListarPortas)
#undef CLI_LISTAGEM_ONU

Lista CliVlanProfiles(TMetodosFH& c, const std::string&, int uoID, std::string& Erro) {
    // OLT-wide listings go straight to ListagemCLI and use the session's own Vlan and VoIP
    // members, not those under s.Onu, which take an ONU's address.
    return ListagemCLI(c, "CliVlanProfiles", uoID, Erro, "Erro ao listar Profiles de Vlans",
                       [](TCLI& s, Tabela& t) { return s.Vlan.LocalAndServiceOutter(t); });
}
Lista CliVoipListarServidores(TMetodosFH& c, const std::string&, int uoID, std::string& Erro) {
    return ListagemCLI(c, "CliVoipListarServidores", uoID, Erro, "Erro ao listar servidores VoIP",
                       [](TCLI& s, Tabela& t) { return s.VoIP.ListarServidores(t, ""); });
}
Lista CliVoipListarUsuariosCadastrados(TMetodosFH& c, const std::string&, int uoID, std::string& Erro) {
    // The same driver call, with the same -1, that CliOnuVoipConfigurar uses to find earlier
    // registrations and the next phone number.
    return ListagemCLI(c, "CliVoipListarUsuariosCadastrados", uoID, Erro, "Erro ao listar usuários VoIP cadastrados",
                       [](TCLI& s, Tabela& t) { return s.VoIP.ListarUsuariosCadastrados(t, -1); });
}
Lista CliVoipListarUsuariosDHCP(TMetodosFH& c, const std::string&, int uoID, std::string& Erro) {
    return ListagemCLI(c, "CliVoipListarUsuariosDHCP", uoID, Erro, "Erro ao listar usuários DHCP VoIP",
                       [](TCLI& s, Tabela& t) { return s.VoIP.UsuariosDHCP(t, -1); });
}
Lista CliVoipListarUsuariosPPPoE(TMetodosFH& c, const std::string&, int uoID, std::string& Erro) {
    return ListagemCLI(c, "CliVoipListarUsuariosPPPoE", uoID, Erro, "Erro ao listar usuários PPPoE VoIP",
                       [](TCLI& s, Tabela& t) { return s.VoIP.UsuariosPPPoE(t, -1); });
}

// The lambda always returns a filled optional, so OperacaoCLI never copies LastError for this
// method. A 0 with text in Erro comes from the session or from an exception, not from the driver's
// measure.
int CliOnuDistancia(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, int Numero, std::string& Erro) {
    // the driver's value as it is: 0 already says "no distance", and Erro stays empty
    return OperacaoCLI<int>(c, "CliOnuDistancia", uoID, Erro, "Erro ao obter distancia da ONU Ultima vez Online, Offline", 0,
                            [&](TCLI& s) -> std::optional<int> { return s.Onu.Distancia(Slot, Pon, Numero); });
}

// Turns a driver's false into an empty optional, which makes OperacaoCLI copy LastError into Erro.
// An optional holding false would count as an answer and be returned with Erro still empty.
std::optional<bool> Verdade(bool ok) { return ok ? std::optional<bool>(true) : std::nullopt; }

bool CliOnuLastOnOff(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, int Numero, DataHora& LastON, DataHora& LastOff,
                     std::string& Erro) {
    // Reset before the session opens, so a failed connection answers blank dates and not what the
    // caller passed in.
    LastON = LastOff = DataHora{};
    return OperacaoCLI<bool>(c, "CliOnuLastOnOff", uoID, Erro, "Erro ao obter Ultima vez Online, Offline", false,
                             [&](TCLI& s) { return Verdade(s.Onu.LastOnOff(Slot, Pon, Numero, LastON, LastOff)); });
}

// A measure as text with "." as the decimal separator, whatever the host's locale.
std::string Medida(const Tabela& t, size_t linha, std::string_view coluna) {
    // A value that is neither a double nor one of the two integer types leaves d at 0, so a
    // missing measure reads the same as a real zero.
    const Valor& v = t.Obter(linha, coluna);
    double d = 0;
    if (auto p = std::get_if<double>(&v)) d = *p;
    else if (auto i = std::get_if<int32_t>(&v)) d = *i;
    else if (auto l = std::get_if<int64_t>(&v)) d = double(*l);
    char b[64];
    // Without a precision argument, to_chars writes the shortest text that reads back as the same
    // double: -21.5 gives "-21.5" and an integer -21 gives "-21". It writes no terminating zero,
    // so the string is built from the range b to fim.
    auto [fim, ec] = std::to_chars(b, b + sizeof b, d);
    return ec == std::errc() ? std::string(b, fim) : std::string("0");
}

bool CliOnuNivelSinal(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, int Numero, std::string& OnuReceiver,
                      std::string& OltReceiver, std::string& Temperatura, std::string& Erro) {
    OnuReceiver.clear(), OltReceiver.clear(), Temperatura.clear();
    return OperacaoCLI<bool>(c, "CliOnuNivelSinal", uoID, Erro, "Erro ao obter nível de sinal", false, [&](TCLI& s) -> std::optional<bool> {
        Tabela niveis;
        // Leaves before any text is assigned, so a failed reading answers three empty strings and
        // never a bare unit.
        if (!s.Onu.NivelSinal(Slot, Pon, Numero, niveis)) return std::nullopt;
        // The unit is part of the answer: an olt_recv_power of -23.4 in row 0 is returned as
        // "-23.4 dbm".
        OnuReceiver = Medida(niveis, 0, "recv_power") + " dbm";
        OltReceiver = Medida(niveis, 0, "olt_recv_power") + " dbm";
        Temperatura = Medida(niveis, 0, "temperature") + " °C";
        return true;
    });
}

bool CliAcessoRemotoConfigurar(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, int Numero, bool Config, bool TelnetLocal,
                               bool TelnetRemoto, bool WebLocal, bool WebRemoto, int PortaWeb, std::string& Erro) {
    // the driver's answer as it is: a refusal leaves Erro empty
    return OperacaoCLI<bool>(c, "CliAcessoRemotoConfigurar", uoID, Erro, "Erro ao configurar acesso remoto via CLI", false,
                             [&](TCLI& s) -> std::optional<bool> {
                                 return s.Onu.AcessoRemoto.AtivaAcessoRemoto(Slot, Pon, Numero, Config, TelnetLocal, TelnetRemoto,
                                                                             WebLocal, WebRemoto, PortaWeb);
                             });
}

bool CliOnuVlanAdd(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, int Numero, int Porta, int Vlan, int Cos, int Svlan,
                   const std::string& Modo, bool QinQ, const std::string& Profile, std::string& Erro) {
    // Runs before OperacaoCLI, outside its Protegido, so the 400 is raised directly and no session
    // is opened for a refused text.
    LimitarTextos({Modo, Profile});
    return OperacaoCLI<bool>(c, "CliOnuVlanAdd", uoID, Erro, "Erro ao configurar Vlan", false, [&](TCLI& s) {
        // The driver's order differs from the published one: Svlan comes after Modo and QinQ here,
        // but before them in the parameter list. QinQ and Svlan convert into each other silently,
        // so a swap would still compile.
        return Verdade(s.Onu.Vlan.Configurar(Slot, Pon, Numero, Porta, Vlan, Cos, Modo, QinQ, Svlan, Profile));
    });
}

// Does not go through OperacaoCLI because ConfiguraWAN receives Erro itself, and the
// empty-optional path there would overwrite its text with LastError. An exception also answers
// with its own text, not with a fixed message.
bool CliOnuWanConfigura(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, int Numero, const TFDJSONDataSets& Dados,
                        std::string& Erro) {
    Erro.clear();
    try {
        // Taken before the session is opened, so an exception while reading Dados costs no telnet
        // login.
        const Tabela DadosWan = Dados.Obter(0);
        TCLI sessao;
        if (!AbreCLI(c, uoID, sessao, Erro)) return false;
        return sessao.Onu.Wan.ConfiguraWAN(Slot, Pon, Numero, DadosWan, Erro);
    } catch (const std::exception& e) {
        Erro = e.what();
        return false;
    }
}

// StartStop, near the end of the published list, is the driver's first argument. Resultado is
// cleared first, so a session that fails to open returns it empty.
bool CliOnuVoipSimularChamadaEntrada(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, int Numero, int Porta, int TimeOut,
                                     bool StartStop, std::string& Erro, std::string& Resultado) {
    Resultado.clear();
    return OperacaoCLI<bool>(c, "CliOnuVoipSimularChamadaEntrada", uoID, Erro, "Erro ao simular chamada de entrada", false, [&](TCLI& s) {
        return Verdade(s.Onu.VoIP.SimularChamadaEntrada(StartStop, Slot, Pon, Numero, Porta, TimeOut, Resultado));
    });
}

bool CliOnuVoipSimularChamadaSaida(TMetodosFH& c, const std::string&, int uoID, int Slot, int Pon, int Numero, int Porta, int TimeOut,
                                   const std::string& Telefone, bool StartStop, std::string& Erro, std::string& Resultado) {
    LimitarTextos({Telefone});
    Resultado.clear();
    return OperacaoCLI<bool>(c, "CliOnuVoipSimularChamadaSaida", uoID, Erro, "Erro ao simular chamada de saida", false, [&](TCLI& s) {
        // Same shape as the incoming call, with Telefone placed between TimeOut and Resultado.
        return Verdade(s.Onu.VoIP.SimularChamadaSaida(StartStop, Slot, Pon, Numero, Porta, TimeOut, Telefone, Resultado));
    });
}

// Tests connection data typed by the caller, before any OLT record need exist. That is why it
// fills the session itself instead of calling AbreCLI, which starts from a stored grant.
bool CliTeste(TMetodosFH& c, const std::string&, const std::string& Host, const std::string& Login, const std::string& Senha,
              const std::string& Enable, int Porta, std::string& Erro) {
    LimitarTextos({Host, Login, Senha, Enable});
    Erro.clear();
    return Protegido("CliTeste", &Erro, "Erro ao teste CLI Fiberhome", false, [&] {
        TCLI sessao;
        // Filled by position: the port comes second here, though Porta is the last input of the
        // method.
        sessao.DadosConexao = {Host, Porta, Login, Senha, Enable};
        // Set before TestaConexao, so the code page is in place when the first text is exchanged.
        sessao.DefinirCodePage(CodePage(c.Container().Config().codePage));
        return sessao.TestaConexao(Erro);
    });
}

// The ID goes to ConexaoCLIDaOlt and not through AbreCLI as a uoID does, so a missing record gets
// its own message and no connection is attempted.
bool CliTesteByID(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("CliTesteByID", &Erro, "Erro ao testar CLI Fiberhome by ID", false, [&] {
        auto dados = ConexaoCLIDaOlt(c.Banco(), ID);
        if (!dados) {
            Erro = "Registro não localizado!";
            return false;
        }
        TCLI sessao;
        sessao.DadosConexao = std::move(*dados);
        sessao.DefinirCodePage(CodePage(c.Container().Config().codePage));
        return sessao.TestaConexao(Erro);
    });
}

// Always answers a version: "RP0000" stands for both a session that did not open and an exception.
// The exception is neither logged nor written to Erro, so the caller cannot count on a message
// beside the default.
std::string CliVersao(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    std::string versao = "RP0000";
    try {
        TCLI sessao;
        // AbreCLI must succeed first, because its TestaConexao logs in and determines the firmware
        // family.
        if (AbreCLI(c, ID, sessao, Erro)) versao = sessao.getVersaoFirmware();
    } catch (...) {
        // the version stays "RP0000"
    }
    return versao;
}

}  // namespace

// Registers this group and then its voice and API parts, so one call publishes them all. Each name
// list follows the C++ parameters after TMetodosFH&, outputs included, and must change together
// with the signature.
void PublicarMetodosCLI(Registro& r) {
    // The rule finds the grant through the parameter named here, so a method published with uo
    // must list "uoID".
    const Acesso uo = Acesso::DonoDaConcessao("uoID");
    // Two shared lists for the two common signatures: with an ONU address and without one. Methods
    // with further inputs or outputs spell out their own.
    const std::vector<std::string> onu{"Key", "uoID", "Slot", "Pon", "Numero", "Erro"}, olt{"Key", "uoID", "Erro"};
    r.AdicionarDispositivo(Publicar("CliAcessoRemotoListar", CliAcessoRemotoListar, onu, uo));
    r.AdicionarDispositivo(Publicar("CliLanListar", CliLanListar, onu, uo));
    r.AdicionarDispositivo(Publicar("CliOnuPortasLanListar", CliOnuPortasLanListar, onu, uo));
    r.AdicionarDispositivo(Publicar("CliOnuPortasLanIPListar", CliOnuPortasLanIPListar, onu, uo));
    r.AdicionarDispositivo(Publicar("CliOnuUsuariosListar", CliOnuUsuariosListar, onu, uo));
    r.AdicionarDispositivo(Publicar("CliOnuWifiListar", CliOnuWifiListar, onu, uo));
    r.AdicionarDispositivo(Publicar("CliVlanListar", CliVlanListar, onu, uo));
    r.AdicionarDispositivo(Publicar("CliWanListar", CliWanListar, onu, uo));
    r.AdicionarDispositivo(Publicar("CliOnuVoipListarPortas", CliOnuVoipListarPortas, onu, uo));
    r.AdicionarDispositivo(Publicar("CliVlanProfiles", CliVlanProfiles, olt, uo));
    r.AdicionarDispositivo(Publicar("CliVoipListarServidores", CliVoipListarServidores, olt, uo));
    r.AdicionarDispositivo(Publicar("CliVoipListarUsuariosCadastrados", CliVoipListarUsuariosCadastrados, olt, uo));
    r.AdicionarDispositivo(Publicar("CliVoipListarUsuariosDHCP", CliVoipListarUsuariosDHCP, olt, uo));
    r.AdicionarDispositivo(Publicar("CliVoipListarUsuariosPPPoE", CliVoipListarUsuariosPPPoE, olt, uo));
    r.AdicionarDispositivo(Publicar("CliOnuDistancia", CliOnuDistancia, onu, uo));
    r.AdicionarDispositivo(Publicar("CliOnuLastOnOff", CliOnuLastOnOff, {"Key", "uoID", "Slot", "Pon", "Numero", "LastON", "LastOff", "Erro"}, uo));
    r.AdicionarDispositivo(Publicar("CliOnuNivelSinal", CliOnuNivelSinal,
                         {"Key", "uoID", "Slot", "Pon", "Numero", "OnuReceiver", "OltReceiver", "Temperatura", "Erro"}, uo));
    r.AdicionarDispositivo(Publicar("CliAcessoRemotoConfigurar", CliAcessoRemotoConfigurar,
                         {"Key", "uoID", "Slot", "Pon", "Numero", "Config", "TelnetLocal", "TelnetRemoto", "WebLocal", "WebRemoto",
                          "PortaWeb", "Erro"},
                         uo));
    r.AdicionarDispositivo(Publicar("CliOnuVlanAdd", CliOnuVlanAdd,
                         {"Key", "uoID", "Slot", "Pon", "Numero", "Porta", "Vlan", "Cos", "Svlan", "Modo", "QinQ", "Profile", "Erro"}, uo));
    r.AdicionarDispositivo(Publicar("CliOnuWanConfigura", CliOnuWanConfigura, {"Key", "uoID", "Slot", "Pon", "Numero", "Dados", "Erro"}, uo));
    // Erro comes before Resultado in both call simulations, unlike the other methods here, where
    // Erro is last; the lists repeat the order of the signatures.
    r.AdicionarDispositivo(Publicar("CliOnuVoipSimularChamadaEntrada", CliOnuVoipSimularChamadaEntrada,
                         {"Key", "uoID", "Slot", "Pon", "Numero", "Porta", "TimeOut", "StartStop", "Erro", "Resultado"}, uo));
    r.AdicionarDispositivo(Publicar("CliOnuVoipSimularChamadaSaida", CliOnuVoipSimularChamadaSaida,
                         {"Key", "uoID", "Slot", "Pon", "Numero", "Porta", "TimeOut", "Telefone", "StartStop", "Erro", "Resultado"}, uo));
    // No grant is involved in the two connection tests, so there is no owner to check and access
    // is left to administrators.
    r.AdicionarDispositivo(Publicar("CliTeste", CliTeste, {"Key", "Host", "Login", "Senha", "Enable", "Porta", "Erro"}, Acesso::Administrador()));
    r.AdicionarDispositivo(Publicar("CliTesteByID", CliTesteByID, {"Key", "ID", "Erro"}, Acesso::Administrador()));
    // Here the grant is named "ID", so the shared rule uo, which looks for "uoID", would not fit.
    r.AdicionarDispositivo(Publicar("CliVersao", CliVersao, {"Key", "ID", "Erro"}, Acesso::DonoDaConcessao("ID")));
    PublicarMetodosCLIVoz(r);
    PublicarMetodosCLIApi(r);
}

}  // namespace orvalis
