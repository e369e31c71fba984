#include "drivers/tl1/onu_tl1.hpp"

#include "common/texto.hpp"
#include "drivers/tl1/tl1.hpp"

namespace orvalis::tl1 {

namespace {
const std::string kOnu = "OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL]:CTAG::";
}

std::string TOperacaoTL1::Enderecar(std::string modelo, int Slot, int Pon, const std::string& Serial) {
    modelo = Substituir(modelo, "[SLOT]", std::to_string(Slot));
    modelo = Substituir(modelo, "[PON]", std::to_string(Pon));
    return Substituir(modelo, "[SERIAL]", Serial);
}

bool TOperacaoTL1::Executar(const std::string& comando, const std::string& gatilho, int timeout, std::string& Erro, Tabela* destino) {
    try {
        if (!FTL1.ExecutaComando(comando, gatilho, timeout, 1)) {
            Erro = FTL1.LastErro();
            return false;
        }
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

bool TOnu::Autorizar(int Slot, int Pon, const std::string& Serial, const std::string& Modelo, const std::string& Nome, std::string& Erro) {
    Erro.clear();
    std::string c = "ADD-ONU::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON]:CTAG::ONUTYPE=[MODELO],NAME=[NOME],AUTHTYPE=MAC,ONUID=[SERIAL];";
    c = Enderecar(c, Slot, Pon, Serial);
    c = Substituir(Substituir(c, "[MODELO]", Modelo), "[NOME]", Nome);
    return Executar(c, "", 10000, Erro, nullptr);
}

bool TOnu::Desautorizar(int Slot, int Pon, const std::string& Serial, std::string& Erro) {
    Erro.clear();
    return Executar(Enderecar("DEL-ONU::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON]:CTAG::AUTHTYPE=MAC,ONUID=[SERIAL];", Slot, Pon, Serial), "",
                    5000, Erro, nullptr);
}

bool TOnu::Ligada(int Slot, int Pon, const std::string& Serial, std::string& Erro) {
    Erro.clear();
    Tabela t;
    if (!Executar(Enderecar("LST-ONUSTATE::" + kOnu + ";", Slot, Pon, Serial), "OperState", 5000, Erro, &t)) return false;
    try {
        if (!FTL1.RetornoAberto) throw std::runtime_error("Campo 'OperState' não encontrado na resposta");
        if (t.Vazia()) return false;
        return t.Texto(t.Linhas() - 1, "OperState") == "UP";
    } catch (const std::exception& e) {
        Erro = e.what();
        return false;
    }
}

bool TOnu::NivelSinal(int Slot, int Pon, const std::string& Serial, Tabela& tblResultado, std::string& Erro) {
    Erro.clear();
    return Executar(Enderecar("LST-OMDDM::" + kOnu + ";", Slot, Pon, Serial), "ONUID", 5000, Erro, &tblResultado);
}

bool TOnu::OnusNaoAutorizadas(int Slot, int Pon, Tabela& tblResultado, std::string& Erro) {
    Erro.clear();
    std::string c = "LST-UNREGONU::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON]:CTAG::;";
    if (Slot == 0 || Pon == 0) c = Substituir(c, ",PONID=NA-NA-[SLOT]-[PON]", "");  // every PON of the OLT
    c = Substituir(Substituir(c, "[SLOT]", std::to_string(Slot)), "[PON]", std::to_string(Pon));
    return Executar(c, "MAC", 5000, Erro, &tblResultado);
}

bool TOnu::Reboot(int Slot, int Pon, const std::string& Serial, std::string& Erro) {
    Erro.clear();
    if (Executar(Enderecar("RESET-ONU::" + kOnu + ";", Slot, Pon, Serial), "", 5000, Erro, nullptr)) return true;
    std::string resposta;
    for (const auto& l : FTL1.RetornoTL1) resposta += l + "\r\n";
    if (Contem(Minusculas(resposta), "onu not registered")) {  // an ONU the system no longer knows counts as rebooted
        Erro.clear();
        return true;
    }
    return false;
}

bool TOnu::ResetFabrica(int Slot, int Pon, const std::string& Serial, std::string& Erro) {
    Erro.clear();
    return Executar(Enderecar("RESTORE-DEFAULTCFG::" + kOnu + ";", Slot, Pon, Serial), "", 5000, Erro, nullptr);
}

bool TOnuLanTL1::ListarIP(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro) {
    Erro.clear();
    return Executar(Enderecar("LST-USERDHCPSERVER::" + kOnu + ";", Slot, Pon, Serial), "LANIP", 5000, Erro, &Tabela);
}

bool TOnuLanTL1::Configurar(int Slot, int Pon, const std::string& Serial, const std::string& IP, const std::string& Mask,
                            const std::string& DNS1, const std::string& DNS2, const std::string& IpStart, const std::string& IpStop,
                            bool Ativado, std::string& Erro) {
    Erro.clear();
    std::string c = Enderecar("CFG-USERDHCPSERVER::" + kOnu +
                                  "LANIP=[IP],ENABLE=[ATIVADO],DHCPPOOLSTART=[INICIAL],DHCPPOOLEND=[FINAL],DHCPPRIDNS=[DNS1],"
                                  "DHCPSECDNS=[DNS2],DHCPGATEWAY=[IP],DHCPMASK=[MASK];",
                              Slot, Pon, Serial);
    for (auto& [m, v] : {std::pair<const char*, std::string>{"[IP]", IP}, {"[MASK]", Mask}, {"[DNS1]", DNS1}, {"[DNS2]", DNS2},
                         {"[INICIAL]", IpStart}, {"[FINAL]", IpStop}, {"[ATIVADO]", Ativado ? "true" : "false"}})
        c = Substituir(c, m, v);
    return Executar(c, "", 5000, Erro, nullptr);
}

bool TOnuWanTL1::Listar(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro) {
    Erro.clear();
    return Executar(Enderecar("LST-ONUWANSERVICECFG::" + kOnu + ";", Slot, Pon, Serial), "SVCNAME", 5000, Erro, &Tabela);
}

bool TOnuWifiTL1::Listar(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro) {
    Erro.clear();
    return Executar(Enderecar("LST-WIFISERVICE::" + kOnu + ";", Slot, Pon, Serial), "SSIDNO", 5000, Erro, &Tabela);
}

bool TOnuWifiTL1::Configurar(int Slot, int Pon, const std::string& Serial, bool Ativado, bool Oculto, int Numero, int Canal,
                             int Potencia, const std::string& SSID, const std::string& Senha, const std::string& Modo,
                             const std::string& Auth, const std::string& Encrypt, std::string& Erro) {
    Erro.clear();
    const std::string base = "CFG-WIFISERVICE::" + kOnu +
                             "WILESS-AREA=1,WILESS-CHANNEL=[CANAL],WILESS-STANDARD=[MODO],T-POWER=[POTENCIA],SSID=[NUMERO],"
                             "SSID-ENABLE=[ATIVADO],SSID-NAME=[SSID],SSID-VISIBALE=[HIDE],";
    std::string c;
    if (Auth == "WPA2PSK") c = base + "AUTH-MODE=[AUTH],ENCRYP-TYPE=[AUTHMODE],PRESHARED-KEY=[SENHA];";
    else if (Auth == "OPEN") c = base + "AUTH-MODE=OPEN,ENCRYP-TYPE=NONE;";
    else if (Auth == "WEPAUTO")
        c = base + "AUTH-MODE=[AUTH],ENCRYP-TYPE=WEP,WEP-KEYINDEX=1,WEP-ENCRYPTIONLEVEL=1,WEPKEY1=[SENHA],WEPKEY2=[SENHA],"
                   "WEPKEY3=[SENHA],WEPKEY4=[SENHA];";
    else {
        Erro = "Modo de autenticação Wi-Fi desconhecido: '" + Auth + "' (use WPA2PSK, OPEN ou WEPAUTO)";
        return false;
    }
    c = Enderecar(c, Slot, Pon, Serial);
    for (auto& [m, v] : {std::pair<const char*, std::string>{"[CANAL]", std::to_string(Canal)}, {"[ATIVADO]", Ativado ? "1" : "0"},
                         {"[HIDE]", Oculto ? "1" : "0"}, {"[NUMERO]", std::to_string(Numero)},
                         {"[POTENCIA]", std::to_string(Potencia)}, {"[SSID]", SSID}, {"[SENHA]", Senha}, {"[MODO]", Modo},
                         {"[AUTH]", Auth}, {"[AUTHMODE]", Encrypt}})
        c = Substituir(c, m, v);
    return Executar(c, "", 5000, Erro, nullptr);
}

bool TOnuUsuariosTL1::Listar(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro) {
    Erro.clear();
    return Executar(Enderecar("LST-WEBADMINISTRATOR::" + kOnu + ";", Slot, Pon, Serial), "WEBUSERNAME", 5000, Erro, &Tabela);
}

bool TOnuUsuariosTL1::Configurar(int Slot, int Pon, const std::string& Serial, const std::string& Login, const std::string& Senha,
                                 std::string& Erro) {
    Erro.clear();
    std::string c = Enderecar("CFG-WEBADMINISTRATOR::" + kOnu + "WEBUSERNAME=[USUARIO],WEBPASSWORD=[SENHA];", Slot, Pon, Serial);
    c = Substituir(Substituir(c, "[USUARIO]", Login), "[SENHA]", Senha);
    return Executar(c, "", 5000, Erro, nullptr);
}

bool TOnuVlanTL1::Listar(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro, int Porta) {
    Erro.clear();
    std::string c = "LST-PORTVLAN::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL],ONUPORT=NA-NA-NA-[PORTA]:CTAG::;";
    c = Enderecar(c, Slot, Pon, Serial);
    c = Porta > 0 ? Substituir(c, "[PORTA]", std::to_string(Porta)) : Substituir(c, ",ONUPORT=NA-NA-NA-[PORTA]", "");
    return Executar(c, "PONID", 5000, Erro, &Tabela);
}

bool TOnuVlanTL1::Deletar(int Slot, int Pon, const std::string& Serial, int Porta, std::string& Erro) {
    Erro.clear();
    std::string c = "DEL-LANPORTVLAN::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL],ONUPORT=NA-NA-NA-[PORTA]:CTAG::;";
    return Executar(Substituir(Enderecar(c, Slot, Pon, Serial), "[PORTA]", std::to_string(Porta)), "", 5000, Erro, nullptr);
}

}  // namespace orvalis::tl1
