#pragma once
// TCLI: a session with an OLT's own command line over telnet: login dialogue, paging off, host
// name, firmware family, and commands run in the command directory they belong to.
#include "drivers/cli/comando.hpp"
#include "drivers/cli/olt.hpp"
#include "drivers/cli/onu.hpp"
#include "drivers/cli/telnet.hpp"
#include "drivers/cli/vlan.hpp"
#include "drivers/comum/dados_conexao.hpp"
#include "drivers/comum/limites.hpp"
#include "drivers/comum/texto_erro.hpp"
#include "drivers/cli/voip.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace orvalis::cli {

struct TDadosConexao : DadosConexaoDispositivo<23> {
    std::string Enable;  // privileged-mode password, typed after "ENABLE"
};

enum class TVersao { RP0000, RP0500, RP0700, RP1000 };

class TCLI {
public:
    TCLI() = default;  // over a TCP socket
    explicit TCLI(std::unique_ptr<Transporte> transporte) : Telnet(std::move(transporte)) {}
    ~TCLI() { Telnet.Desconectar(); }
    TCLI(const TCLI&) = delete;  // the operation objects refer back to this session
    TCLI& operator=(const TCLI&) = delete;

    bool TestaConexao(std::string& Erro);
    // A command text or directory holding a line break, a control character or "?" is refused
    // (false, the reason in LastError) before anything is sent.
    bool ExecutaComando(const std::string& ADiretorio, const std::string& AComando, int ATimeout);
    // The command built from a template and typed values (see comando.hpp); a refused value gives
    // false with the reason, naming the field, in LastError, and nothing is sent.
    bool ExecutaComando(const std::string& ADiretorio, std::string_view AModelo, std::initializer_list<Valor> AValores,
                        int ATimeout);
    // As above for a command that carries secrets (passwords): the OLT receives every value as
    // given, while the transcript and LastError show the values of the fields named in
    // `ASigilosos` as "***".
    bool ExecutaComandoSigiloso(const std::string& ADiretorio, std::string_view AModelo, const std::vector<Valor>& AValores,
                                const std::vector<std::string>& ASigilosos, int ATimeout);
    std::string getVersaoFirmware() const;
    // A line of the session's transcript (FLogs), with the time.
    void AdicionarLog(const std::string& texto);

    bool Conectado = false;
    bool Logado = false;
    std::vector<std::string> FRetorno;
    std::string sFRetorno;
    std::string FLogs;
    std::string FDiretorioAtual;
    std::string FHostname;
    bool DigitouEnable = false;
    // The operations, each referring back to this session.
    TVoip VoIP{*this};  // NGN voice configuration
    TOnu Onu{*this};
    TOLT OLT{*this};
    TVlan Vlan{*this};
    // The last failure's text, never cleared by a success: LastError() as in the other drivers;
    // the operation objects also assign and read it as a string.
    TextoErro LastError;
    TDadosConexao DadosConexao;
    TVersao VersaoFirmware = TVersao::RP0000;
    void DefinirCodePage(CodePage cp) { Telnet.DefinirCodePage(std::move(cp)); }
    const CodePage& PaginaCodigo() const { return Telnet.PaginaCodigo(); }
    // The most bytes of one answer kept (sFRetorno); past it the command fails and the line is
    // closed.
    size_t LimiteRetorno = LimiteRespostaDispositivo();
    // Prompts of the login dialogue answered at most before the login is given up: an OLT that
    // asks again and again (a refused login that keeps the line) cannot hold the session.
    static constexpr int kMaximoPassosLogin = 8;

private:
    void AbrirSocket();
    void FazerLogin();
    void DetectarVersao();
    // True as soon as any marker is in sFRetorno; false after `ms` milliseconds.
    bool AguardarRetorno(const std::vector<std::string>& marcadores, int ms);
    void Aguarda(int ms);
    void Limpar();
    void Enviar(const std::string& texto);  // in the code page, exactly
    void EnviarBytes(std::string_view bytes);
    // Raises ErroValor when a value of the login dialogue would be refused.
    void ConferirLogin() const;
    void Receber(int timeoutMs);
    // Splits what arrived since the last call into FRetorno: every byte is looked at once, however
    // many pieces an answer comes in.
    void DividirNovasLinhas();
    std::string TextoExcesso() const;
    // Drops what arrived after the last answer was read, before a command is sent.
    void DescartarPendentes();
    // Runs `AComando`; `ARegistro` is the form the transcript and LastError show of it.
    bool Executar(const std::string& ADiretorio, const std::string& AComando, const std::string& ARegistro, int ATimeout);

    ClienteTelnet Telnet;
    size_t inicioLinha_ = 0;     // where the line being received starts in sFRetorno
    bool crAntes_ = false;       // the last line ended with CR: a LF right after it ends nothing
    bool linhaParcial_ = false;  // FRetorno's last element is that unfinished line
    bool excedeu_ = false;       // the answer passed LimiteRetorno
};

// Raised by the connect and login steps; ExecutaComando and TestaConexao turn it into LastError.
struct FalhaCLI : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace orvalis::cli
