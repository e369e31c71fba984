/*
 * Turns a command template into bytes, sends it over a transport and waits for the framed reply,
 * reconnecting and sending again when the exchange breaks off or the device is busy.
 * ExecutaComando drives it: open the socket, log in, send, classify. Logins and commands share
 * EnviarComando and AguardarRetorno, which work on StatusComando, ComandoData and FRetorno, so the
 * state and the clock must be set before each wait. The static getComando builders touch no
 * session and leave the [OLT] marker for ExecutaComando to fill. A failed command returns false
 * with its reason in FLastErro, but a login that cannot be sent throws.
 */
#include "drivers/tl1/tl1.hpp"

#include "common/texto.hpp"
#include "drivers/comum/chamada_externa.hpp"
#include "drivers/comum/socket_tcp.hpp"
#include "drivers/tl1/comando.hpp"
#include "drivers/tl1/onu_tl1.hpp"
#include "drivers/tl1/resposta.hpp"

#include <ctime>
#include <thread>

namespace orvalis::tl1 {

namespace {
std::string TextoExcesso(size_t limite) { return "Resposta TL1 maior que o limite de " + std::to_string(limite) + " bytes"; }

// The SET-WANSERVICE shape shared by the four builders; "[PORTA]" stays when there is no port.
std::string MontarWan(std::string_view modelo, TAcao acao, int porta, std::vector<Valor> campos, int vlan, int slot, int pon,
                      const std::string& serial) {
    // The number sent is not the enum's own: Add (0) goes out as STATUS=1 and Del (1) as STATUS=2.
    campos.push_back(Numero("ACAO", acao == Add ? 1 : 2));
    if (porta != -1) campos.push_back(Numero("PORTA", porta));
    for (Valor v : {Numero("VLAN", vlan), Numero("SLOT", slot), Numero("PON", pon), Texto("SERIAL", serial)}) campos.push_back(v);
    return MontarComando(modelo, campos);
}

}  // namespace

// Searching resumes after the match in the source text, so inserted text is not searched again:
// "a" replaced by "aa" in "bab" gives "baab".
std::string Substituir(std::string texto, const std::string& de, const std::string& para) {
    std::string r;
    size_t pos = 0;
    for (size_t p; (p = texto.find(de, pos)) != std::string::npos; pos = p + de.size()) r += texto.substr(pos, p - pos) + para;
    return r + texto.substr(pos);
}

// One pass over the command: a field name that holds a secret, at the start of a word and
// followed by '=', keeps its name and has its value (up to the next ',', ';' or ':') replaced.
// No regular expression: their matchers recurse per character and a long value overflowed
// the stack.
std::string MascararSenhas(const std::string& comando) {
    // A command parameter that carries a secret must have its name here, or ExecutaComando writes
    // its value to the log. The names may stand in any order, since a match also needs the '='
    // right after the name.
    static constexpr std::string_view kCampos[] = {"PWD", "WEBPASSWORD", "PRESHARED-KEY", "WEPKEY1", "WEPKEY2",
                                                   "WEPKEY3", "WEPKEY4", "PPPOEPASSWD"};
    // The cast matters because isalnum is undefined for negative values, which bytes of accented
    // characters can be where char is signed.
    auto palavra = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::string r;
    r.reserve(comando.size());
    size_t i = 0;
    while (i < comando.size()) {
        bool mascarou = false;
        // Without this test the end of a longer name would match: in "XPWD=1" the PWD follows a
        // word character and is left alone, while in ",PWD=1" it is masked.
        if (i == 0 || !palavra(comando[i - 1])) {
            for (std::string_view campo : kCampos) {
                // The length test comes first because it guarantees that the character after the
                // name exists before it is compared with '='.
                if (comando.size() - i <= campo.size() || comando[i + campo.size()] != '=' ||
                    !IgualSemCaixa(std::string_view(comando).substr(i, campo.size()), campo))
                    continue;
                r.append(comando, i, campo.size());
                r += "=***";
                // Steps over the name and its '='. The loop below stops on the separator without
                // consuming it, so "PWD=abc,X=1" becomes "PWD=***,X=1".
                i += campo.size() + 1;
                while (i < comando.size() && comando[i] != ',' && comando[i] != ';' && comando[i] != ':') ++i;
                mascarou = true;
                break;
            }
        }
        // Copies a character only when nothing was masked: after a masked value that ends the
        // command, i is already at the end.
        if (!mascarou) r += comando[i++];
    }
    return r;
}

TTL1::TTL1() : TTL1(std::make_unique<SocketTcp>()) {}
// TOnu receives this object while it is still being built. Onu is declared before Telnet, so the
// constructor of TOnu runs before the transport is in place and must not use the session.
TTL1::TTL1(std::unique_ptr<Transporte> transporte) : Onu(std::make_unique<TOnu>(*this)), Telnet(std::move(transporte)) {}
// Defined here and not in the header because destroying the unique_ptr needs the complete TOnu,
// which the header only declares.
TTL1::~TTL1() {
    // end the session on the management system before closing (its reply is not awaited)
    if (Status.Conectado && Status.Logado) Telnet->Enviar("LOGOUT:::CTAG::;");
    Fechar();
}

// Leaves Logado as it was. The next command finds Conectado false and goes through AbrirSocket,
// which resets both flags and so forces a new login.
void TTL1::Fechar() {
    Telnet->Fechar();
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

// Measures from the last time ComandoData was set, on the steady clock, so a change of the system
// time does not shorten or stretch a wait.
bool TTL1::ComandoTimeOut(int MilliSeconds) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ComandoData).count() >= MilliSeconds;
}

// Tries three times without a pause; after a failure FLastErro describes the last attempt.
bool TTL1::AbrirSocket() {
    Status = {};
    Fechar();
    FLastErro.clear();
    for (int n = 1; n <= 3; ++n) {
        AdicionarLog(Formatar("Tentantiva %d de abrir socket", n));
        ComandoData = std::chrono::steady_clock::now();
        std::string erro;
        if (Telnet->Conectar({DadosConexao.Host, DadosConexao.Porta, 2000}, erro)) {
            Status.Conectado = true;
            AdicionarLog(Formatar("Sucesso ao abrir socket na tentativa %d", n));
            return true;
        }
        // The time-out is recognised by this exact text from the transport. Any other text takes
        // the else branch, which sets FLastErro but adds no log line.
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

// The tag is not needed here, as FRetorno already received it in EnviarComando. A character split
// between two pieces is carried over in incompleto_, and the piece that completes the reply
// changes StatusComando, which ends the loop in AguardarRetorno.
void TTL1::TelnetRecebeu(const std::string& pedaco, const std::string&) {
    if (pedaco.empty()) return;
    if (FRetorno.Acrescentar(codePage_.ParaUtf8(pedaco, incompleto_))) StatusComando = scExecutado;
}

// The time limit covers the whole reply, not each piece, so a server that sends slowly cannot
// extend it. If StatusComando is not scExecutando on entry, this returns Completa without reading
// anything.
TTL1::Espera TTL1::AguardarRetorno(int timeoutMs, const std::string& ctag) {
    while (StatusComando == scExecutando) {
        if (ComandoTimeOut(timeoutMs)) {
            NotarTempoEsgotado();
            return Espera::TempoEsgotado;
        }
        // What remains of the limit: with 5000 ms allowed and 1200 ms gone, the read may wait 3800
        // ms.
        int resta = timeoutMs - int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ComandoData).count());
        std::string pedaco;
        // The clock may pass the limit after the check above, so the wait is kept at 1 ms or more.
        // A read that times out just goes round the loop again.
        Transporte::Leitura l = Telnet->Receber(pedaco, std::max(1, resta));
        if (l == Transporte::Leitura::Ok) {
            TelnetRecebeu(pedaco, ctag);
            // The size counted is that of the text after conversion to UTF-8, and a reply that
            // this piece completed is accepted even if it passed the limit.
            if (StatusComando == scExecutando && FRetorno.Texto().size() > LimiteRetorno) {
                // what is left of this reply would be read as the next one's: the connection goes
                Fechar();
                return Espera::Excedida;
            }
        } else if (l != Transporte::Leitura::TempoEsgotado) {
            // the peer closed the connection: this reply will not complete
            Fechar();
            return Espera::Fechada;
        }
    }
    return Espera::Completa;
}

bool TTL1::EnviarComando(const std::string& bytes, const std::string& ctag) {
    // Zero wait: takes what has already arrived and stops at the first result other than Ok. A
    // late reply with the same tag would otherwise be framed as the answer to this command.
    std::string resto;
    while (Telnet->Receber(resto, 0) == Transporte::Leitura::Ok) resto.clear();
    FRetorno = Enquadrador(ctag);
    // A leftover partial character would be joined to the first bytes of the new reply.
    incompleto_.clear();
    RetornoTL1.clear();
    return Telnet->Enviar(bytes);
}

// Tries up to three times, but repeats only after a time-out or a closed connection. A failure to
// send throws std::runtime_error, which ExecutaComando does not catch.
bool TTL1::FazerLogin() {
    Status.Logado = false;
    FLastErro.clear();
    std::string login;
    try {
        // Built before the loop, so a login or password that cannot be put in the command fails
        // before any connection is opened.
        login = BytesDoComando(MontarComando("LOGIN:::CTAG::UN=[UN],PWD=[PWD];",
                                             {Texto("UN", DadosConexao.Login), Texto("PWD", DadosConexao.Senha)}, codePage_),
                               codePage_);
    } catch (const ErroValor& e) {
        FLastErro = e.what();
        AdicionarLog(FLastErro);
        return false;
    }
    for (int n = 1; n <= 3; ++n) {
        FRetorno = Enquadrador();
        incompleto_.clear();
        RetornoTL1.clear();
        AdicionarLog(Formatar("Tentantiva %d de fazer login", n));
        if (n > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (!Status.Conectado && !AbrirSocket()) return false;
        StatusComando = scExecutando;
        // Set after the pause and after AbrirSocket, which moves the same clock, so that the 5000
        // ms count for the login reply alone.
        ComandoData = std::chrono::steady_clock::now();
        // the LOGIN command carries the password: it is never logged
        if (!EnviarComando(login, "CTAG")) throw std::runtime_error("Erro ao enviar login: " + Telnet->UltimoErro());
        Espera e = AguardarRetorno(5000, "CTAG");
        if (e == Espera::Excedida) {
            FLastErro = TextoExcesso(LimiteRetorno);
            AdicionarLog(FLastErro);
            return false;
        }
        if (e != Espera::Completa) {
            RetornoTL1 = FRetorno.Resultado().Linhas;
            FLastErro = e == Espera::TempoEsgotado ? "TimeOut ao esperar resultado do comando de login!"
                                                   : "Conexão fechada pelo servidor TL1 durante o login!";
            AdicionarLog(Formatar("%s Tentantiva %d", FLastErro.c_str(), n));
            Fechar();
            if (n < 3) continue;
            return false;
        }
        if (Status.Conectado && StatusComando == scExecutado) {
            Resposta r = LerResposta(FRetorno.Texto(), "");
            if (r.Status == Resposta::Estado::Completa) {
                Status.Logado = true;
                AdicionarLog(Formatar("Login efetuado com sucesso na tentantiva %d", n));
                return true;
            }
            if (r.Status == Resposta::Estado::Negada) {
                AdicionarLog(Formatar("Erro ao efetuar login tentantiva %d", n));
                FLastErro = LinhaEaddEndesc(r.Linhas);
                if (FLastErro.empty()) FLastErro = "Login TL1 negado";
            } else {
                FLastErro = r.Status == Resposta::Estado::Ocupada ? "Erro: O dispositivo está ocupado (DDB = device is busy)" : r.Erro;
                AdicionarLog("Erro ao efetuar login: " + FLastErro);
            }
        }
        // A complete reply that is not a success is final. The connection stays open with Logado
        // false, so the next command tries the login again on the same socket.
        return false;
    }
    return false;
}

// ATentativas is the number of this attempt, so callers start at 1, which allows three; starting
// at 3 allows one. Each retry calls this method again with the original template. A time-out does
// not tell whether the server carried the command out, so a command may take effect more than
// once.
bool TTL1::ExecutaComando(const std::string& AComando, const std::string& AGatilho, int ATimeout, int ATentativas) {
    RetornoTL1.clear();
    if (ATentativas >= 4) {
        // When attempts run out, the error of the last one is kept; this text serves a call that
        // arrives with no error recorded.
        if (FLastErro.empty()) FLastErro = "Comando TL1 não enviado: tentativas esgotadas";
        return false;
    }
    std::string texto, bytes;
    try {  // before anything is sent; the bytes checked are the bytes sent
        texto = MontarComando(AComando, {Texto("OLT", DadosConexao.ipOLT)}, codePage_);
        bytes = BytesDoComando(texto, codePage_);
    } catch (const ErroValor& e) {
        FLastErro = e.what();
        AdicionarLog(FLastErro);
        return false;
    }
    // The order matters: AbrirSocket clears Logado, so the login check has to come after it.
    if (!Status.Conectado && !AbrirSocket()) return false;
    if (!Status.Logado && !FazerLogin()) return false;
    RetornoTL1.clear();
    AdicionarLog("Enviando comando TL1: " + MascararSenhas(texto));
    // Restarted here because connecting and logging in moved the clock. The state must be
    // scExecutando before the wait, or AguardarRetorno would return at once.
    ComandoData = std::chrono::steady_clock::now();
    StatusComando = scExecutando;
    const std::string ctag = CtagDoComando(texto);
    if (!EnviarComando(bytes, ctag)) {
        FLastErro = "Erro ao enviar comando TL1: " + Telnet->UltimoErro();
        // Clearing both flags makes the next attempt open a new socket and log in again.
        Status = {};
        return ExecutaComando(AComando, AGatilho, ATimeout, ATentativas + 1);
    }
    switch (AguardarRetorno(ATimeout, ctag)) {
        case Espera::Excedida:
            // the same command would bring the same reply: no new attempt
            FLastErro = TextoExcesso(LimiteRetorno);
            AdicionarLog(FLastErro);
            return false;
        case Espera::TempoEsgotado:
            AdicionarLog(Formatar("TimeOut ao esperar resultado do comando! Tentantiva %d", ATentativas));
            // Closing keeps a late reply to this attempt from being taken for the reply to the
            // next one.
            Fechar();
            FLastErro = Formatar("TimeOut ao esperar resultado do comando! (%d ms)", ATimeout);
            return ExecutaComando(AComando, AGatilho, ATimeout, ATentativas + 1);
        case Espera::Fechada:
            FLastErro = "Conexão fechada pelo servidor TL1 antes do fim da resposta!";
            AdicionarLog(Formatar("%s Tentantiva %d", FLastErro.c_str(), ATentativas));
            return ExecutaComando(AComando, AGatilho, ATimeout, ATentativas + 1);
        case Espera::Completa: break;
    }
    Resposta r = LerResposta(FRetorno.Texto(), AGatilho, ctag);
    RetornoTL1 = r.Linhas;
    switch (r.Status) {
        case Resposta::Estado::Ocupada:
            FLastErro = "Erro: O dispositivo está ocupado (DDB = device is busy)";
            AdicionarLog(FLastErro);
            Fechar();
            return ExecutaComando(AComando, AGatilho, ATimeout, ATentativas + 1);
        case Resposta::Estado::Negada:
            FLastErro = r.Erro;
            AdicionarLog("Erro ao executar comando: " + FLastErro);
            return false;
        case Resposta::Estado::Completa:
            AdicionarLog("Comando executado com sucesso!");
            // Without a trigger word, Retorno and RetornoAberto keep what an earlier listing left.
            // With one, RetornoAberto is false when no header line was found, so check it before
            // using the columns.
            if (!AGatilho.empty()) {
                Retorno = std::move(r.Dados);
                RetornoAberto = r.TemTabela;
            }
            return true;
        default:
            FLastErro = r.Erro;
            AdicionarLog(FLastErro);
            return false;
    }
}

bool TTL1::TestaConexao(std::string& Erro) {
    bool ok = ExecutaComando("SHAKEHAND:::CTAG::;", "", 5000, 1);
    // FLastErro is not cleared by a command that succeeds and may hold an older failure, so it is
    // copied only when this one failed.
    Erro = ok ? std::string() : FLastErro;
    return ok;
}

std::string TTL1::getComandoListaWAN(int Slot, int Pon, const std::string& Serial) {
    return MontarComando("LST-ONUWANSERVICECFG::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL]:CTAG::;",
                         {Numero("SLOT", Slot), Numero("PON", Pon), Texto("SERIAL", Serial)});
}

// On success the rows are in Retorno, with columns taken from the line holding SVCNAME. A value
// refused while building the command ends here, before any connection.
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

// Differs from getComandoDHCP in sending IPMODE=2 with the address fields, where that one sends
// IPMODE=1 and none. As in the other WAN builders, a Porta of -1 means no port.
std::string TTL1::getComandoEstatico(TAcao Acao, int Vlan, int Slot, int Pon, int Porta, const std::string& Serial,
                                     const std::string& IP, const std::string& Mask, const std::string& GW, const std::string& DNS1,
                                     const std::string& DNS2) {
    return MontarWan("SET-WANSERVICE::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL]:CTAG::STATUS=[ACAO],MODE=2,"
                     "CONNTYPE=2,VLAN=[VLAN],COS=1,QOS=1,NAT=1,IPMODE=2,WANIP=[IP],WANMASK=[MASK],WANGATEWAY=[GW],"
                     "MASTERDNS=[DNS1],SLAVEDNS=[DNS2],UPORT=[PORTA];",
                     Acao, Porta, {Texto("IP", IP), Texto("MASK", Mask), Texto("GW", GW), Texto("DNS1", DNS1), Texto("DNS2", DNS2)}, Vlan, Slot, Pon,
                     Serial);
}

// Sends CONNTYPE=1 and NAT=2 and has no IPMODE field, unlike the other three WAN builders.
std::string TTL1::getComandoBridge(TAcao Acao, int Vlan, int Slot, int Pon, int Porta, const std::string& Serial) {
    return MontarWan("SET-WANSERVICE::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON],ONUIDTYPE=MAC,ONUID=[SERIAL]:CTAG::STATUS=[ACAO],MODE=2,"
                     "CONNTYPE=1,VLAN=[VLAN],COS=1,QOS=1,NAT=2,UPORT=[PORTA];",
                     Acao, Porta, {}, Vlan, Slot, Pon, Serial);
}

// The returned text holds the password in clear; it is masked in the log because PPPOEPASSWD is
// among the names in MascararSenhas.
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
