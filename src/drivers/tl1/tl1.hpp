#pragma once
// TTL1: a session with the TL1 north-bound interface of a FiberHome management system: connect
// and log in on demand, send one command at a time, classify the reply, and turn a tabular
// reply into a table. Commands use the literal correlation tag CTAG.
#include "common/codepage.hpp"
#include "common/tabela.hpp"
#include "drivers/comum/dados_conexao.hpp"
#include "drivers/comum/limites.hpp"
#include "drivers/comum/transporte.hpp"
#include "drivers/tl1/resposta.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace orvalis::tl1 {

class TOnu;

struct TDadosConexaoTL1 : DadosConexaoDispositivo<3337> {
    std::string ipOLT;  // put in place of every "[OLT]" of a command
};

struct TStatus {
    bool Conectado = false;
    bool Logado = false;
};

enum TStatusComando { scExecutando = 0, scExecutado = 1 };
enum TAcao { Add = 0, Del = 1 };

class TTL1 {
public:
    TTL1();  // over a TCP socket
    explicit TTL1(std::unique_ptr<Transporte> transporte);
    ~TTL1();

    bool TestaConexao(std::string& Erro);
    bool ExecutaComando(const std::string& AComando, const std::string& AGatilho, int ATimeout, int ATentativas);
    bool ComandoTimeOut(int MilliSeconds) const;
    std::string StringToStream(const std::string& Valor) const { return codePage_.DeUtf8(Valor); }

    const std::string& LastErro() const { return FLastErro; }
    const std::string& LastError() const { return FLastErro; }  // the name the other drivers use
    std::string Logs() const;

    bool ListarWAN(int SLOT, int PON, const std::string& Serial);
    static std::string getComandoListaWAN(int Slot, int Pon, const std::string& Serial);
    static std::string getComandoEstatico(TAcao Acao, int Vlan, int Slot, int Pon, int Porta, const std::string& Serial,
                                          const std::string& IP, const std::string& Mask, const std::string& GW,
                                          const std::string& DNS1, const std::string& DNS2);
    static std::string getComandoBridge(TAcao Acao, int Vlan, int Slot, int Pon, int Porta, const std::string& Serial);
    static std::string getComandoPPPoE(TAcao Acao, int Vlan, int Slot, int Pon, int Porta, const std::string& Serial,
                                       const std::string& Login, const std::string& Senha);
    static std::string getComandoDHCP(TAcao Acao, int Vlan, int Slot, int Pon, int Porta, const std::string& Serial);

    TStatus Status;
    TStatusComando StatusComando = scExecutado;
    std::unique_ptr<TOnu> Onu;
    TDadosConexaoTL1 DadosConexao;
    std::vector<std::string> RetornoTL1;
    Tabela Retorno;
    bool RetornoAberto = false;  // the last tabular reply built the table's columns
    void DefinirCodePage(CodePage cp) { codePage_ = std::move(cp); }
    const CodePage& PaginaCodigo() const { return codePage_; }
    // The most bytes of one reply kept; past it the command fails and the connection is closed.
    size_t LimiteRetorno = LimiteRespostaDispositivo();

private:
    bool AbrirSocket();
    bool FazerLogin();
    enum class Espera { Completa, TempoEsgotado, Fechada, Excedida };
    // Reads what arrives until the reply to `ctag` is complete, the time-out or the close.
    Espera AguardarRetorno(int timeoutMs, const std::string& ctag);
    void TelnetRecebeu(const std::string& pedaco, const std::string& ctag);
    // Sends a command (bytes in the code page) after dropping what is left of earlier traffic (a
    // late prompt or alarm), and starts framing its reply.
    bool EnviarComando(const std::string& bytes, const std::string& ctag);
    void Fechar();
    void AdicionarLog(const std::string& texto);

    std::unique_ptr<Transporte> Telnet;
    Enquadrador FRetorno;  // the reply being received, framed as it arrives
    std::string incompleto_;  // the start of a character the last piece read cut off
    std::string FLastErro;
    std::vector<std::string> FLog;
    std::chrono::steady_clock::time_point ComandoData;
    CodePage codePage_;
};

// Hides the values of password parameters ("PWD=", "WEBPASSWORD=", …) in a command.
std::string MascararSenhas(const std::string& comando);
// Every occurrence of `de` replaced by `para` (exact case).
std::string Substituir(std::string texto, const std::string& de, const std::string& para);

}  // namespace orvalis::tl1
