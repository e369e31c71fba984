/*
 * Turns each ONU operation into one TL1 command on the shared session and reports the outcome as a
 * Boolean plus a message. An operation clears Erro, picks a template, gathers the values for its
 * placeholders and hands both to Executar, which fills the text and runs it through FTL1. Listings
 * also name a trigger, a word of the reply's header line, and receive a copy of the table that
 * FTL1 leaves in Retorno. The session's reply members are overwritten by later commands, so Ligada
 * and Reboot read them straight after their own call.
 */
#include "drivers/tl1/onu_tl1.hpp"

#include "common/texto.hpp"
#include "drivers/tl1/tl1.hpp"

namespace orvalis::tl1 {

namespace {
// Ends right after the tag, so a listing appends just ";" and a configuration appends its field
// list. It serves only commands that carry the serial in the target block; those with the serial
// after the tag, or with a port in the target block, spell out their own template.
const std::string kOnu = "OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL]:CTAG::";
}

std::vector<Valor> TOperacaoTL1::Enderecar(int Slot, int Pon, const std::string& Serial, std::initializer_list<Valor> mais) {
    std::vector<Valor> v{Numero("SLOT", Slot), Numero("PON", Pon), Texto("SERIAL", Serial)};
    v.insert(v.end(), mais);
    return v;
}

// Filling uses the session's code page, so values are checked as the bytes that will be sent. The
// final argument 1 starts the attempt count in ExecutaComando, which can send up to three times,
// with `timeout` applying to each wait. The catch also covers the runtime_error that FazerLogin
// throws when its send fails. On failure `destino` is left as the caller had it.
bool TOperacaoTL1::Executar(std::string_view modelo, const std::vector<Valor>& valores, const std::string& gatilho, int timeout,
                            std::string& Erro, Tabela* destino) {
    try {
        if (!FTL1.ExecutaComando(MontarComando(modelo, valores, FTL1.PaginaCodigo()), gatilho, timeout, 1)) {
            Erro = FTL1.LastErro();
            return false;
        }
        // A non-null `destino` needs a non-empty `gatilho`: ExecutaComando replaces Retorno only
        // when it was given a trigger, so without one the copy would come from an earlier listing.
        if (destino) {
            // a reply without the header line lists nothing: the caller gets an empty table
            *destino = FTL1.RetornoAberto ? FTL1.Retorno : Tabela(FTL1.Retorno.Nome());
        }
        return true;
    } catch (const std::exception& e) {
        Erro = e.what();
        return false;
    }
}

// ADD-ONU takes the serial in the field list after the tag, beside model and name, so kOnu does
// not fit. It waits 10000 ms for each attempt, twice what the other operations here allow.
bool TOnu::Autorizar(int Slot, int Pon, const std::string& Serial, const std::string& Modelo, const std::string& Nome, std::string& Erro) {
    Erro.clear();
    return Executar("ADD-ONU::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON]:CTAG::ONUTYPE=[MODELO],NAME=[NOME],AUTHTYPE=MAC,ONUID=[SERIAL];",
                    Enderecar(Slot, Pon, Serial, {Texto("MODELO", Modelo), Texto("NOME", Nome)}), "", 10000, Erro, nullptr);
}

bool TOnu::Desautorizar(int Slot, int Pon, const std::string& Serial, std::string& Erro) {
    Erro.clear();
    return Executar("DEL-ONU::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON]:CTAG::AUTHTYPE=MAC,ONUID=[SERIAL];", Enderecar(Slot, Pon, Serial),
                    "", 5000, Erro, nullptr);
}

// False has two meanings, told apart by Erro: with Erro empty the ONU has no row or its state is
// not exactly "UP"; with Erro set the question could not be answered.
bool TOnu::Ligada(int Slot, int Pon, const std::string& Serial, std::string& Erro) {
    Erro.clear();
    Tabela t;
    if (!Executar("LST-ONUSTATE::" + kOnu + ";", Enderecar(Slot, Pon, Serial), "OperState", 5000, Erro, &t)) return false;
    try {
        // A successful command whose reply lacks the OperState header yields an empty table, just
        // like a header with no rows. RetornoAberto separates the two, so an unexpected reply
        // becomes an error rather than "off". The throw is caught below.
        if (!FTL1.RetornoAberto) throw std::runtime_error("Campo 'OperState' não encontrado na resposta");
        if (t.Vazia()) return false;
        // The last row decides: with rows "DOWN" then "UP", Linhas() is 2, row 1 is read and the
        // result is true.
        return t.Texto(t.Linhas() - 1, "OperState") == "UP";
    } catch (const std::exception& e) {
        Erro = e.what();
        return false;
    }
}

bool TOnu::NivelSinal(int Slot, int Pon, const std::string& Serial, Tabela& tblResultado, std::string& Erro) {
    Erro.clear();
    return Executar("LST-OMDDM::" + kOnu + ";", Enderecar(Slot, Pon, Serial), "ONUID", 5000, Erro, &tblResultado);
}

// Either number being 0 widens the search, so Slot 3 with Pon 0 lists the whole OLT and not slot
// 3. Both values are passed in either case, which relies on MontarComando accepting values that
// the template does not mention.
bool TOnu::OnusNaoAutorizadas(int Slot, int Pon, Tabela& tblResultado, std::string& Erro) {
    Erro.clear();
    // slot or PON 0: every PON of the OLT
    const char* c = Slot == 0 || Pon == 0 ? "LST-UNREGONU::OLTID=[OLT]:CTAG::;" : "LST-UNREGONU::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON]:CTAG::;";
    return Executar(c, {Numero("SLOT", Slot), Numero("PON", Pon)}, "MAC", 5000, Erro, &tblResultado);
}

bool TOnu::Reboot(int Slot, int Pon, const std::string& Serial, std::string& Erro) {
    Erro.clear();
    if (Executar("RESET-ONU::" + kOnu + ";", Enderecar(Slot, Pon, Serial), "", 5000, Erro, nullptr)) return true;
    std::string resposta;
    for (const auto& l : FTL1.RetornoTL1) resposta += l + "\r\n";
    // After a denial the reply is still in RetornoTL1, because ExecutaComando stores the lines
    // before acting on the status. Lowering the case lets the phrase match however the system
    // writes it.
    if (Contem(Minusculas(resposta), "onu not registered")) {  // an ONU the system no longer knows counts as rebooted
        Erro.clear();
        return true;
    }
    return false;
}

bool TOnu::ResetFabrica(int Slot, int Pon, const std::string& Serial, std::string& Erro) {
    Erro.clear();
    return Executar("RESTORE-DEFAULTCFG::" + kOnu + ";", Enderecar(Slot, Pon, Serial), "", 5000, Erro, nullptr);
}

// The parameter `Tabela` hides the type of the same name inside the body, here and in the other
// listings that use it.
bool TOnuLanTL1::ListarIP(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro) {
    Erro.clear();
    return Executar("LST-USERDHCPSERVER::" + kOnu + ";", Enderecar(Slot, Pon, Serial), "LANIP", 5000, Erro, &Tabela);
}

bool TOnuLanTL1::Configurar(int Slot, int Pon, const std::string& Serial, const std::string& IP, const std::string& Mask,
                            const std::string& DNS1, const std::string& DNS2, const std::string& IpStart, const std::string& IpStop,
                            bool Ativado, std::string& Erro) {
    Erro.clear();
    // [IP] appears twice, so the ONU's LAN address is also announced as the DHCP gateway. ENABLE
    // takes the words "true" and "false", unlike the Wi-Fi command, whose switches are 1 and 0.
    return Executar("CFG-USERDHCPSERVER::" + kOnu +
                        "LANIP=[IP],ENABLE=[ATIVADO],DHCPPOOLSTART=[INICIAL],DHCPPOOLEND=[FINAL],DHCPPRIDNS=[DNS1],"
                        "DHCPSECDNS=[DNS2],DHCPGATEWAY=[IP],DHCPMASK=[MASK];",
                    Enderecar(Slot, Pon, Serial,
                              {Texto("IP", IP), Texto("MASK", Mask), Texto("DNS1", DNS1), Texto("DNS2", DNS2), Texto("INICIAL", IpStart),
                               Texto("FINAL", IpStop), Texto("ATIVADO", Ativado ? "true" : "false")}),
                    "", 5000, Erro, nullptr);
}

// Sends the same command as TTL1::ListarWAN, but hands the table to the caller instead of leaving
// it in the session.
bool TOnuWanTL1::Listar(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro) {
    Erro.clear();
    return Executar("LST-ONUWANSERVICECFG::" + kOnu + ";", Enderecar(Slot, Pon, Serial), "SVCNAME", 5000, Erro, &Tabela);
}

bool TOnuWifiTL1::Listar(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro) {
    Erro.clear();
    return Executar("LST-WIFISERVICE::" + kOnu + ";", Enderecar(Slot, Pon, Serial), "SSIDNO", 5000, Erro, &Tabela);
}

bool TOnuWifiTL1::Configurar(int Slot, int Pon, const std::string& Serial, bool Ativado, bool Oculto, int Numero, int Canal,
                             int Potencia, const std::string& SSID, const std::string& Senha, const std::string& Modo,
                             const std::string& Auth, const std::string& Encrypt, std::string& Erro) {
    Erro.clear();
    // Ends with a comma because each branch below must append its authentication fields and the
    // closing ";".
    const std::string base = "CFG-WIFISERVICE::" + kOnu +
                             "WILESS-AREA=1,WILESS-CHANNEL=[CANAL],WILESS-STANDARD=[MODO],T-POWER=[POTENCIA],SSID=[NUMERO],"
                             "SSID-ENABLE=[ATIVADO],SSID-NAME=[SSID],SSID-VISIBALE=[HIDE],";
    std::string c;
    // Auth is compared exactly, case included, and an unknown mode returns before anything is
    // sent. [AUTH] carries Auth while [AUTHMODE] carries Encrypt. OPEN has no placeholder for
    // either or for the password, so those values stay out of the command; WEPAUTO writes the same
    // password into all four keys and selects index 1.
    if (Auth == "WPA2PSK") c = base + "AUTH-MODE=[AUTH],ENCRYP-TYPE=[AUTHMODE],PRESHARED-KEY=[SENHA];";
    else if (Auth == "OPEN") c = base + "AUTH-MODE=OPEN,ENCRYP-TYPE=NONE;";
    else if (Auth == "WEPAUTO")
        c = base + "AUTH-MODE=[AUTH],ENCRYP-TYPE=WEP,WEP-KEYINDEX=1,WEP-ENCRYPTIONLEVEL=1,WEPKEY1=[SENHA],WEPKEY2=[SENHA],"
                   "WEPKEY3=[SENHA],WEPKEY4=[SENHA];";
    else {
        Erro = "Modo de autenticação Wi-Fi desconhecido: '" + Auth + "' (use WPA2PSK, OPEN ou WEPAUTO)";
        return false;
    }
    // The int parameter `Numero` hides the function of that name, hence the tl1:: prefix. For
    // example, Canal 6 and Ativado true give WILESS-CHANNEL=6 and SSID-ENABLE=1.
    return Executar(c,
                    Enderecar(Slot, Pon, Serial,
                              {tl1::Numero("CANAL", Canal), tl1::Numero("ATIVADO", Ativado ? 1 : 0), tl1::Numero("HIDE", Oculto ? 1 : 0),
                               tl1::Numero("NUMERO", Numero), tl1::Numero("POTENCIA", Potencia), Texto("SSID", SSID),
                               Texto("SENHA", Senha), Texto("MODO", Modo), Texto("AUTH", Auth), Texto("AUTHMODE", Encrypt)}),
                    "", 5000, Erro, nullptr);
}

bool TOnuUsuariosTL1::Listar(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro) {
    Erro.clear();
    return Executar("LST-WEBADMINISTRATOR::" + kOnu + ";", Enderecar(Slot, Pon, Serial), "WEBUSERNAME", 5000, Erro, &Tabela);
}

// WEBPASSWORD is one of the names MascararSenhas hides in the log; renaming the field here means
// updating that list too.
bool TOnuUsuariosTL1::Configurar(int Slot, int Pon, const std::string& Serial, const std::string& Login, const std::string& Senha,
                                 std::string& Erro) {
    Erro.clear();
    return Executar("CFG-WEBADMINISTRATOR::" + kOnu + "WEBUSERNAME=[USUARIO],WEBPASSWORD=[SENHA];",
                    Enderecar(Slot, Pon, Serial, {Texto("USUARIO", Login), Texto("SENHA", Senha)}), "", 5000, Erro, nullptr);
}

// The port belongs to the target block, before ":CTAG", so it cannot be appended to kOnu. Porta 4
// ends that block with ONUPORT=NA-NA-NA-4; a negative port is treated like 0.
bool TOnuVlanTL1::Listar(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro, int Porta) {
    Erro.clear();
    // port 0: every port of the ONU
    const char* c = Porta > 0
                        ? "LST-PORTVLAN::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL],ONUPORT=NA-NA-NA-[PORTA]:CTAG::;"
                        : "LST-PORTVLAN::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL]:CTAG::;";
    return Executar(c, Enderecar(Slot, Pon, Serial, {Numero("PORTA", Porta)}), "PONID", 5000, Erro, &Tabela);
}

// There is no whole-ONU form here: the port is written whatever its value, so 0 goes out as
// NA-NA-NA-0.
bool TOnuVlanTL1::Deletar(int Slot, int Pon, const std::string& Serial, int Porta, std::string& Erro) {
    Erro.clear();
    return Executar("DEL-LANPORTVLAN::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL],ONUPORT=NA-NA-NA-[PORTA]:CTAG::;",
                    Enderecar(Slot, Pon, Serial, {Numero("PORTA", Porta)}), "", 5000, Erro, nullptr);
}

}  // namespace orvalis::tl1
