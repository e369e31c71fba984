#include "drivers/tl1/tl1.hpp"

#include "common/texto.hpp"
#include "drivers/tl1/comando.hpp"
#include "drivers/tl1/onu_tl1.hpp"
#include "drivers/tl1/resposta.hpp"

#include <ctime>
#include <regex>
#include <thread>

namespace orvalis::tl1 {

namespace {
// The SET-WANSERVICE shape shared by the four builders; "[PORTA]" stays when there is no port.
std::string MontarWan(std::string_view modelo, TAcao acao, int porta, std::vector<Valor> campos, int vlan, int slot, int pon,
                      const std::string& serial) {
    campos.push_back(Numero("ACAO", acao == Add ? 1 : 2));
    if (porta != -1) campos.push_back(Numero("PORTA", porta));
    for (Valor v : {Numero("VLAN", vlan), Numero("SLOT", slot), Numero("PON", pon), Texto("SERIAL", serial)}) campos.push_back(v);
    return MontarComando(modelo, campos);
}

}  // namespace

std::string Substituir(std::string texto, const std::string& de, const std::string& para) {
    std::string r;
    size_t pos = 0;
    for (size_t p; (p = texto.find(de, pos)) != std::string::npos; pos = p + de.size()) r += texto.substr(pos, p - pos) + para;
    return r + texto.substr(pos);
}

std::string MascararSenhas(const std::string& comando) {
    static const std::regex kSenha(R"(\b(PWD|WEBPASSWORD|PRESHARED-KEY|WEPKEY[1-4]|PPPOEPASSWD)=[^,;:]*)", std::regex::icase);
    return std::regex_replace(comando, kSenha, "$1=***");
}

TTL1::TTL1() : Onu(std::make_unique<TOnu>(*this)) {}
TTL1::~TTL1() {
    // end the session on the management system before closing (its reply is not awaited)
    if (Status.Conectado && Status.Logado) Telnet.Enviar(codePage_.DeUtf8("LOGOUT:::CTAG::;"));
    Fechar();
}

void TTL1::Fechar() {
    Telnet.Fechar();
    Status.Conectado = false;  // the disconnect notification
}

void TTL1::AdicionarLog(const std::string& texto) {
    FLog.push_back(HoraLocal() + " -> " + texto);
}

std::string TTL1::Logs() const {
    std::string r;
    for (const auto& l : FLog) r += l + "\r\n";
    return r;
}

bool TTL1::ComandoTimeOut(int MilliSeconds) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ComandoData).count() >= MilliSeconds;
}

bool TTL1::AbrirSocket() {
    Status = {};
    Fechar();
    FLastErro.clear();
    for (int n = 1; n <= 3; ++n) {
        AdicionarLog(Formatar("Tentantiva %d de abrir socket", n));
        ComandoData = std::chrono::steady_clock::now();
        std::string erro;
        if (Telnet.Conectar(DadosConexao.Host, std::to_string(DadosConexao.Porta), 2000, erro)) {
            Status.Conectado = true;
            AdicionarLog(Formatar("Sucesso ao abrir socket na tentativa %d", n));
            return true;
        }
        if (erro == "Connection timed out") {
            FLastErro = "Erro ao abrir socket (TimeOut)";
            AdicionarLog(Formatar("Erro ao abrir socket tentativa %d (TimeOut)", n));
        } else {
            FLastErro = "Erro ao abrir socket: " + erro;
        }
        Fechar();
    }
    return false;
}

void TTL1::TelnetRecebeu(const std::string& pedaco) {
    if (pedaco.empty()) return;
    FRetorno += codePage_.ParaUtf8(pedaco);
    RetornoTL1 = Linhas(FRetorno);
    if (!RetornoTL1.empty() && RetornoTL1.back().empty()) RetornoTL1.pop_back();  // a final break adds no line
    if (!RetornoTL1.empty() && RetornoTL1.back() == ";") StatusComando = scExecutado;
}

void TTL1::AguardarRetorno(int timeoutMs) {
    while (StatusComando == scExecutando && !ComandoTimeOut(timeoutMs)) {
        int resta = timeoutMs - int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ComandoData).count());
        std::string pedaco;
        SocketTcp::Leitura l = Telnet.LerDisponivel(pedaco, std::max(1, resta));
        if (l == SocketTcp::Leitura::Ok) {
            TelnetRecebeu(pedaco);
        } else if (l != SocketTcp::Leitura::TempoEsgotado) {
            // the peer closed the connection: this reply will not complete
            Status.Conectado = false;
            return;
        }
    }
}

bool TTL1::FazerLogin() {
    Status.Logado = false;
    FLastErro.clear();
    std::string login;
    try {
        login = MontarComando("LOGIN:::CTAG::UN=[UN],PWD=[PWD];", {Texto("UN", DadosConexao.Login), Texto("PWD", DadosConexao.Senha)});
    } catch (const ErroValor& e) {
        FLastErro = e.what();
        AdicionarLog(FLastErro);
        return false;
    }
    for (int n = 1; n <= 3; ++n) {
        FRetorno.clear();
        RetornoTL1.clear();
        AdicionarLog(Formatar("Tentantiva %d de fazer login", n));
        if (n > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (!Status.Conectado && !AbrirSocket()) return false;
        StatusComando = scExecutando;
        ComandoData = std::chrono::steady_clock::now();
        // the LOGIN command carries the password: it is never logged
        if (!Telnet.Enviar(codePage_.DeUtf8(login)))
            throw std::runtime_error("Erro ao enviar login: " + Telnet.UltimoErro());
        AguardarRetorno(5000);
        if (StatusComando == scExecutando) {
            AdicionarLog(Formatar("TimeOut ao esperar resultado do comando de login! Tentantiva %d", n));
            Fechar();
            if (n < 3) continue;
        }
        if (Status.Conectado && StatusComando == scExecutado) {
            if (Contem(FRetorno, "CTAG DENY")) {
                AdicionarLog(Formatar("Erro ao efetuar login tentantiva %d", n));
                FLastErro = LinhaEaddEndesc(RetornoTL1);
            } else if (Contem(FRetorno, "CTAG COMPLD")) {
                Status.Logado = true;
                AdicionarLog(Formatar("Login efetuado com sucesso na tentantiva %d", n));
                return true;
            }
        }
        return false;
    }
    return false;
}

bool TTL1::ExecutaComando(const std::string& AComando, const std::string& AGatilho, int ATimeout, int ATentativas) {
    RetornoTL1.clear();
    if (ATentativas >= 4) return false;
    std::string texto;
    try {
        texto = MontarComando(AComando, {Texto("OLT", DadosConexao.ipOLT)});  // before anything is sent
    } catch (const ErroValor& e) {
        FLastErro = e.what();
        AdicionarLog(FLastErro);
        return false;
    }
    if (!Status.Conectado && !AbrirSocket()) return false;
    if (!Status.Logado && !FazerLogin()) return false;
    FRetorno.clear();
    RetornoTL1.clear();
    AdicionarLog("Enviando comando TL1: " + MascararSenhas(texto));
    ComandoData = std::chrono::steady_clock::now();
    StatusComando = scExecutando;
    if (!Telnet.Enviar(codePage_.DeUtf8(texto))) {
        Status = {};
        return ExecutaComando(AComando, AGatilho, ATimeout, ATentativas + 1);
    }
    AguardarRetorno(ATimeout);
    if (StatusComando == scExecutando) {
        AdicionarLog(Formatar("TimeOut ao esperar resultado do comando! Tentantiva %d", ATentativas));
        Fechar();
        return ExecutaComando(AComando, AGatilho, ATimeout, ATentativas + 1);
    }
    Resposta r = LerResposta(FRetorno, AGatilho);
    switch (r.Status) {
        case Resposta::Estado::Ocupada:
            AdicionarLog("Erro: O dispositivo está ocupado (DDB = device is busy)");
            Fechar();
            return ExecutaComando(AComando, AGatilho, ATimeout, ATentativas + 1);
        case Resposta::Estado::Negada:
            FLastErro = r.Erro;
            AdicionarLog("Erro ao executar comando: " + FLastErro);
            return false;
        case Resposta::Estado::Completa:
            AdicionarLog("Comando executado com sucesso!");
            if (!AGatilho.empty()) {
                Retorno = std::move(r.Dados);
                RetornoAberto = r.TemTabela;
            }
            return true;
        default: return false;
    }
}

bool TTL1::TestaConexao(std::string& Erro) {
    bool ok = ExecutaComando("SHAKEHAND:::CTAG::;", "", 5000, 1);
    Erro = ok ? std::string() : FLastErro;
    return ok;
}

std::string TTL1::getComandoListaWAN(int Slot, int Pon, const std::string& Serial) {
    return MontarComando("LST-ONUWANSERVICECFG::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL]:CTAG::;",
                         {Numero("SLOT", Slot), Numero("PON", Pon), Texto("SERIAL", Serial)});
}

bool TTL1::ListarWAN(int SLOT, int PON, const std::string& Serial) {
    std::string c;
    try {
        c = getComandoListaWAN(SLOT, PON, Serial);
    } catch (const ErroValor& e) {
        FLastErro = e.what();
        return false;
    }
    return ExecutaComando(c, "SVCNAME", 5000, 1);
}

std::string TTL1::getComandoEstatico(TAcao Acao, int Vlan, int Slot, int Pon, int Porta, const std::string& Serial,
                                     const std::string& IP, const std::string& Mask, const std::string& GW, const std::string& DNS1,
                                     const std::string& DNS2) {
    return MontarWan("SET-WANSERVICE::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL]:CTAG::STATUS=[ACAO],MODE=2,"
                     "CONNTYPE=2,VLAN=[VLAN],COS=1,QOS=1,NAT=1,IPMODE=2,WANIP=[IP],WANMASK=[MASK],WANGATEWAY=[GW],"
                     "MASTERDNS=[DNS1],SLAVEDNS=[DNS2],UPORT=[PORTA];",
                     Acao, Porta, {Texto("IP", IP), Texto("MASK", Mask), Texto("GW", GW), Texto("DNS1", DNS1), Texto("DNS2", DNS2)}, Vlan, Slot, Pon,
                     Serial);
}

std::string TTL1::getComandoBridge(TAcao Acao, int Vlan, int Slot, int Pon, int Porta, const std::string& Serial) {
    return MontarWan("SET-WANSERVICE::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL]:CTAG::STATUS=[ACAO],MODE=2,"
                     "CONNTYPE=1,VLAN=[VLAN],COS=1,QOS=1,NAT=2,UPORT=[PORTA];",
                     Acao, Porta, {}, Vlan, Slot, Pon, Serial);
}

std::string TTL1::getComandoPPPoE(TAcao Acao, int Vlan, int Slot, int Pon, int Porta, const std::string& Serial,
                                  const std::string& Login, const std::string& Senha) {
    return MontarWan("SET-WANSERVICE::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL]:CTAG::STATUS=[ACAO],MODE=2,"
                     "CONNTYPE=2,VLAN=[VLAN],COS=1,QOS=2,NAT=1,IPMODE=3,PPPOEPROXY=2,PPPOEUSER=[USUARIO],PPPOEPASSWD=[SENHA],"
                     "PPPOENAME=,PPPOEMODE=1,UPORT=[PORTA];",
                     Acao, Porta, {Texto("USUARIO", Login), Texto("SENHA", Senha)}, Vlan, Slot, Pon, Serial);
}

std::string TTL1::getComandoDHCP(TAcao Acao, int Vlan, int Slot, int Pon, int Porta, const std::string& Serial) {
    return MontarWan("SET-WANSERVICE::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL]:CTAG::STATUS=[ACAO],MODE=2,"
                     "CONNTYPE=2,VLAN=[VLAN],COS=1,QOS=1,NAT=1,IPMODE=1,UPORT=[PORTA];",
                     Acao, Porta, {}, Vlan, Slot, Pon, Serial);
}

}  // namespace orvalis::tl1
