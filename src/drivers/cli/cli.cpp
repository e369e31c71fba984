/*
 * Keeps one telnet session with the OLT and runs each command in its directory. Executar is the
 * centre: it logs in when needed, navigates when FDiretorioAtual differs, sends the command and
 * waits for a prompt. Bytes arrive through Receber into sFRetorno, and DividirNovasLinhas cuts
 * them into FRetorno. Limpar empties both before the next command, so an answer must be read
 * before another is asked for. Conectado and Logado fall when sending or receiving finds the line
 * lost, which makes the next Executar log in again.
 */
#include "drivers/cli/cli.hpp"

#include "common/texto.hpp"
#include "drivers/comum/chamada_externa.hpp"
#include "drivers/cli/funcoes.hpp"
#include "drivers/cli/leitura.hpp"

#include <algorithm>
#include <ctime>
#include <thread>

namespace orvalis::cli {

using Relogio = std::chrono::steady_clock;

void TCLI::AdicionarLog(const std::string& texto) {
    FLogs += "\r\n" + HoraLocal() + " -> " + texto;
}

void TCLI::Limpar() {
    // The text and the splitting state go together: inicioLinha_ is an offset into sFRetorno and
    // means nothing once that text is gone.
    sFRetorno.clear();
    FRetorno.clear();
    inicioLinha_ = 0;
    crAntes_ = linhaParcial_ = excedeu_ = false;
}

std::string TCLI::TextoExcesso() const {
    return "Resposta do OLT maior que o limite de " + std::to_string(LimiteRetorno) + " bytes";
}

// The same lines orvalis::Linhas gives for the whole text (CR, LF and CR LF each end one; an
// empty unfinished last line is not one), kept up to date piece by piece.
void TCLI::DividirNovasLinhas() {
    // Example: "ab\r" gives the line "ab" and sets crAntes_. If "\ncd" comes next, the LF is
    // skipped and "cd" is stored as a partial line; a following "e\r" removes "cd" and stores
    // "cde".
    if (inicioLinha_ > sFRetorno.size()) {  // sFRetorno was replaced from outside: start over
        FRetorno.clear();
        inicioLinha_ = 0;
        crAntes_ = linhaParcial_ = false;
    }
    // The unfinished line is taken out and cut again from its start, otherwise it would appear
    // twice, once short and once complete.
    if (linhaParcial_) FRetorno.pop_back();
    linhaParcial_ = false;
    size_t i = inicioLinha_;
    // crAntes_ is used up only when a byte is there to look at; a call with nothing new leaves it
    // set for the next piece.
    if (crAntes_ && i < sFRetorno.size()) {
        crAntes_ = false;
        if (sFRetorno[i] == '\n') inicioLinha_ = ++i;
    }
    for (; i < sFRetorno.size(); ++i) {
        char c = sFRetorno[i];
        if (c != '\r' && c != '\n') continue;
        FRetorno.emplace_back(sFRetorno, inicioLinha_, i - inicioLinha_);
        // A CR LF pair inside the text is passed over as one ending. A CR that is the very last
        // byte leaves the question open for the next call through crAntes_.
        if (c == '\r' && i + 1 < sFRetorno.size() && sFRetorno[i + 1] == '\n') ++i;
        else crAntes_ = c == '\r' && i + 1 == sFRetorno.size();
        inicioLinha_ = i + 1;
    }
    if (inicioLinha_ < sFRetorno.size()) {
        FRetorno.emplace_back(sFRetorno, inicioLinha_);
        linhaParcial_ = true;
    }
}

void TCLI::Enviar(const std::string& texto) {
    auto bytes = Telnet.PaginaCodigo().DeUtf8Exato(texto);
    if (!bytes) throw ErroTelnet("Erro ao enviar: texto com caractere que a página de código " + Telnet.PaginaCodigo().Nome() + " não representa");
    EnviarBytes(*bytes);
}

void TCLI::EnviarBytes(std::string_view bytes) {
    try {
        Telnet.EnviarBytes(bytes);
    } catch (const ErroTelnet&) {
        // With the flags down, the next command opens the line and logs in again; the error itself
        // still goes up to the caller.
        Conectado = Logado = false;
        throw;
    }
}

void TCLI::Receber(int timeoutMs) {
    if (!Telnet.Conectado()) return;
    switch (Telnet.Receber(sFRetorno, std::max(0, timeoutMs))) {
        case ClienteTelnet::Recebido::Texto:
            if (sFRetorno.size() > LimiteRetorno) {
                // what is left of this answer would be read as the next one's: the line goes
                excedeu_ = true;
                // Cut before the split, so FRetorno holds no more than the kept bytes. An answer
                // of exactly LimiteRetorno bytes is still accepted.
                sFRetorno.resize(LimiteRetorno);
                Telnet.Desconectar();
                Conectado = Logado = false;
            }
            DividirNovasLinhas();
            break;
        case ClienteTelnet::Recebido::Fechado: Conectado = Logado = false; break;  // the disconnect notification
        case ClienteTelnet::Recebido::Nada: break;
    }
}

void TCLI::DescartarPendentes() {
    if (Telnet.Conectado() && Telnet.Descartar() == ClienteTelnet::Recebido::Fechado) Conectado = Logado = false;
}

void TCLI::Aguarda(int ms) {
    auto fim = Relogio::now() + std::chrono::milliseconds(ms);
    for (auto agora = Relogio::now(); agora < fim; agora = Relogio::now()) {
        // On a closed line there is nothing to receive, but the rest of the time is still slept,
        // so the wait keeps its full length.
        if (!Telnet.Conectado()) {
            std::this_thread::sleep_until(fim);
            return;
        }
        Receber(int(std::chrono::duration_cast<std::chrono::milliseconds>(fim - agora).count()));
    }
}

bool TCLI::AguardarRetorno(const std::vector<std::string>& marcadores, int ms) {
    auto fim = Relogio::now() + std::chrono::milliseconds(ms);
    // each marker is looked for only where it could end in what is new since the last look
    size_t visto = 0;
    // The text is searched before the clock is read, so a marker that has already arrived counts
    // even when no time is left.
    for (;;) {
        for (const auto& m : marcadores) {
            // A marker may be split between two pieces. With 10 bytes already seen and a marker of
            // 5, the search starts at 6, the earliest place where a match could include byte 10,
            // the first new one.
            size_t de = visto >= m.size() ? visto - m.size() + 1 : 0;
            if (sFRetorno.find(m, de) != std::string::npos) return true;
        }
        visto = sFRetorno.size();
        auto agora = Relogio::now();
        // An overflow or a closed line ends the wait at once and does not reach
        // NotarTempoEsgotado, which is for time running out.
        if (excedeu_ || !Telnet.Conectado()) return false;
        if (agora >= fim) {
            NotarTempoEsgotado();
            return false;
        }
        // The cast rounds down: with 0.4 ms left it gives 0, and the loop would spin without
        // waiting. The added 1 makes it wait at least a millisecond.
        Receber(int(std::chrono::duration_cast<std::chrono::milliseconds>(fim - agora).count()) + 1);
    }
}

void TCLI::AbrirSocket() {
    Telnet.Desconectar();
    // a new connection starts at the top level, whatever directory the old one was in
    FDiretorioAtual.clear();
    std::string ultima;
    // Up to three attempts. Each failure goes to the transcript, but only the text of the last one
    // reaches LastError and the exception.
    for (int n = 1; n <= 3; ++n) {
        Conectado = false;
        AdicionarLog(Formatar("Tentantiva %d de abrir socket telnet", n));
        sFRetorno.clear();
        try {
            Telnet.Conectar(DadosConexao.Host, DadosConexao.Porta, 2);
            AdicionarLog(Formatar("Socket aberto com sucesso na tentantiva %d", n));
            Conectado = true;
            return;
        } catch (const ErroTelnet& e) {
            ultima = e.what();
            AdicionarLog(Formatar("Erro ao abrir socket tentativa %d: (", n) + ultima + ")");
        }
    }
    LastError = "Erro ao abrir Socket: " + ultima;
    throw FalhaCLI(LastError);
}

void TCLI::ConferirLogin() const {
    // checked before the line is opened: a refused value reaches nothing
    const CodePage& cp = Telnet.PaginaCodigo();
    BytesDeLogin("Login", DadosConexao.Login, cp);
    BytesDeLogin("Senha", DadosConexao.Senha, cp);
    BytesDeLogin("Enable", DadosConexao.Enable, cp);
}

// Each pass waits for a known text, decides from sFRetorno which prompt it is and answers it.
// Limpar runs before each answer, so the next decision sees only what came after it. The loop ends
// at "#"; every other way out is an exception.
void TCLI::FazerLogin() {
    LastError.clear();
    auto falhar = [&](const std::string& log, const std::string& erro) {
        AdicionarLog(log);
        LastError = erro;
        throw FalhaCLI(erro);
    };
    const CodePage& cp = Telnet.PaginaCodigo();
    const std::string login = BytesDeLogin("Login", DadosConexao.Login, cp) + "\r",
                      senha = BytesDeLogin("Senha", DadosConexao.Senha, cp) + "\r",
                      enable = BytesDeLogin("Enable", DadosConexao.Enable, cp) + "\r";
    for (int passo = 0;; ++passo) {
        if (!AguardarRetorno({"Bad UserName", "User>", "Login", "#", "Password"}, 3000))
            falhar("Erro ao aguarda resposta de login", excedeu_ ? TextoExcesso() : "Erro ao aguarda resposta de login");
        // passo starts at 0, so with a limit of 8 the passes 0 to 7 may answer, and the ninth
        // fails unless it already shows "#".
        if (passo >= kMaximoPassosLogin && !Contem(sFRetorno, "#"))
            falhar("Login não concluído", Formatar("Login não concluído: o OLT pediu dados de login mais de %d vezes", kMaximoPassosLogin));
        // Refusals are tested before the prompts: "Bad Password..." also contains "Password" and
        // could otherwise be answered as a new request.
        if (Contem(sFRetorno, "Bad UserName")) falhar("Erro de Usuario ou Senha!", "Usuário ou senha incorreto!");
        if (Contem(sFRetorno, "Bad Password...")) falhar("Erro de senha ENABLE!", "Senha ENABLE incorreta!");
        if (Contem(sFRetorno, "#")) break;
        if (Contem(sFRetorno, "Login")) {
            Limpar();
            EnviarBytes(login);
        } else if (Contem(sFRetorno, DadosConexao.Login) && Contem(sFRetorno, "Password")) {
            Limpar();
            EnviarBytes(senha);
        } else if (Contem(sFRetorno, "User>")) {
            Limpar();
            Enviar("ENABLE\r");
        } else if (Contem(sFRetorno, "ENABLE") && Contem(sFRetorno, "Password")) {
            Limpar();
            EnviarBytes(enable);
            DigitouEnable = true;
        } else {
            // a dialogue no case knows would start connect-login-detect over and over
            falhar("Diálogo de login não reconhecido", "Diálogo de login não reconhecido: " + JuntarLinhas(sFRetorno));
        }
    }
    AdicionarLog("Login efetuado com sucesso!");
    // The last line is the prompt. Trailing blanks and control characters go first, then the final
    // character: "OLT1# " becomes "OLT1". Executar builds the prompts it waits for from this name.
    std::string ultima = FRetorno.empty() ? std::string() : FRetorno.back();
    while (!ultima.empty() && static_cast<unsigned char>(ultima.back()) <= 32) ultima.pop_back();
    if (!ultima.empty()) ultima.pop_back();
    FHostname = ultima;
    // Set before the command below, because Executar starts a login of its own when Logado is
    // false and would come back here without end.
    Logado = true;
    ExecutaComando("service", "terminal length 0", 5000);
}

// If "version" succeeds, its text settles the family, and an unrecognised text stays RP0000. "show
// version" is tried only when the first command fails.
void TCLI::DetectarVersao() {
    VersaoFirmware = TVersao::RP0000;
    if (ExecutaComando("..", "version", 2000)) {
        if (Contem(sFRetorno, "system device version is:VR3.0")) VersaoFirmware = TVersao::RP0500;
        if (Contem(sFRetorno, "system device version is:VR3.2")) VersaoFirmware = TVersao::RP0700;
        return;
    }
    if (ExecutaComando("..", "show version", 2000) && Contem(sFRetorno, "system device version is:V104R000"))
        VersaoFirmware = TVersao::RP1000;
}

bool TCLI::TestaConexao(std::string& Erro) {
    Erro.clear();
    try {
        // The values are checked first, so a bad one leaves an existing connection as it was;
        // AbrirSocket then drops that connection and starts a new one.
        ConferirLogin();
        AbrirSocket();
        FazerLogin();
        DetectarVersao();
        return true;
    } catch (const std::exception& e) {
        LastError = e.what();
        Erro = LastError;
        return false;
    }
}

bool TCLI::ExecutaComando(const std::string& ADiretorio, std::string_view AModelo, std::initializer_list<Valor> AValores,
                          int ATimeout) {
    // An empty list of secret fields makes the logged text equal to the sent one.
    return ExecutaComandoSigiloso(ADiretorio, AModelo, std::vector<Valor>(AValores), {}, ATimeout);
}

bool TCLI::ExecutaComandoSigiloso(const std::string& ADiretorio, std::string_view AModelo, const std::vector<Valor>& AValores,
                                  const std::vector<std::string>& ASigilosos, int ATimeout) {
    auto sigiloso = [&](const Valor& v) {
        // Numbers are not masked, even when their field is listed.
        return v.tipo() != Valor::Tipo::Numero && std::find(ASigilosos.begin(), ASigilosos.end(), v.campo()) != ASigilosos.end();
    };
    std::string comando, registro;
    try {
        registro = comando = MontarComando(AModelo, AValores, PaginaCodigo());
        if (!ASigilosos.empty()) {
            std::vector<Valor> mascarados;
            // A masked Frase may become a Palavra because both fill "%s", so the same template
            // still fits.
            for (const auto& v : AValores) mascarados.push_back(sigiloso(v) ? Palavra(v.campo(), "***") : v);
            registro = MontarComando(AModelo, mascarados, PaginaCodigo());
        }
    } catch (const ErroValor& e) {
        // The previous answer is cleared here too, so a caller cannot take it for the answer to
        // the refused command.
        Limpar();
        LastError = e.what();
        AdicionarLog(LastError);
        return false;
    }
    if (Executar(ADiretorio, comando, registro, ATimeout)) return true;
    // the OLT may quote a secret in its own error text, not only in the echo of the command
    for (const auto& v : AValores)
        if (sigiloso(v)) LastError = Substituir(LastError, v.Texto(), "***");
    return false;
}

bool TCLI::ExecutaComando(const std::string& ADiretorio, const std::string& AComando, int ATimeout) {
    return Executar(ADiretorio, AComando, AComando, ATimeout);
}

// Leaves the answer in sFRetorno and FRetorno on success. FazerLogin and DetectarVersao call back
// into this method, so the directory and host name are looked at only after the login block, when
// those inner commands have set them.
bool TCLI::Executar(const std::string& ADiretorio, const std::string& AComando, const std::string& ARegistro, int ATimeout) {
    Limpar();
    try {
        // checked in the bytes the OLT will receive, and those very bytes are sent
        BytesDaLinha("diretório", ADiretorio, PaginaCodigo());
        const std::string bytes = BytesDaLinha("comando", AComando, PaginaCodigo()) + "\r";
        // Whatever came after the last answer was read (the end of an answer whose wait was over,
        // a prompt later than a directory change's wait) would be read as this command's answer.
        // A line the OLT closed while idle is found here and opened again.
        if (Logado) DescartarPendentes();
        // A separate test, not an else: DescartarPendentes may just have found the line closed and
        // lowered Logado.
        if (!Logado) {
            ConferirLogin();
            AbrirSocket();
            FazerLogin();
            DetectarVersao();
            Limpar();
        }
        auto elementos = Dividir(ADiretorio, '\\');
        const std::string P = ADiretorio == ".." ? FHostname : elementos.back();
        if (ADiretorio != FDiretorioAtual) {
            AdicionarLog("Entrando no diretorio: " + ADiretorio);
            std::string navegacao;
            for (int i = 0; i < 4; ++i) navegacao += "cd ..\r";
            // For "onu\\lan" this sends four "cd .." and then "cd onu" and "cd lan", and the
            // prompt awaited is "lan#". For ".." the awaited prompt is the host name followed by
            // "#".
            for (const auto& e : elementos) navegacao += "cd " + e + "\r";
            Limpar();
            FDiretorioAtual = ADiretorio;
            Enviar(navegacao);
            Aguarda(500);  // the OLT works through every "cd" before the prompt is read
            if (!AguardarRetorno({P + "#"}, 2000)) {
                FDiretorioAtual.clear();  // where the OLT is is unknown: the next command navigates again
                LastError = excedeu_ ? TextoExcesso() : "Erro ao aguardar retorno de diretório";
                AdicionarLog(LastError + " [" + navegacao + "]");
                return false;
            }
            AdicionarLog("Entrou no diretório [" + ADiretorio + "] com sucesso!");
        }
        AdicionarLog("Enviando comando [" + ARegistro + "]");
        Limpar();
        DescartarPendentes();
        EnviarBytes(bytes);
        // Either form of prompt ends the answer: the host name followed by a backslash, or the
        // current directory's name followed by "#".
        if (!AguardarRetorno({FHostname + "\\", P + "#"}, ATimeout)) {
            LastError = excedeu_ ? TextoExcesso() : "Erro ao aguardar retorno de comando";
            AdicionarLog("Erro ao aguardar retorno do comando [" + ARegistro + "]");
            return false;
        }
        std::string saida;
        for (const auto& l : FRetorno) saida += l + "\r\n";
        if (Contem(saida, "% Unknown command.")) {
            LastError = "Comando desconhecido!";
            return false;
        }
        // The replacement resumes after the inserted text, so a masked form that contained the
        // command could not be replaced again forever.
        if (Contem(saida, "Command executes failed.")) {
            // the OLT echoes the command: a secret in it stays out of the failure text
            if (ARegistro != AComando)
                for (size_t p = 0; (p = saida.find(AComando, p)) != std::string::npos; p += ARegistro.size())
                    saida.replace(p, AComando.size(), ARegistro);
            LastError = "Comando falhou!\r" + saida;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // Refused texts, failed logins and telnet errors all end here, so callers see false and a
        // reason instead of an exception.
        LastError = e.what();
        return false;
    }
}

std::string TCLI::getVersaoFirmware() const {
    switch (VersaoFirmware) {
        case TVersao::RP0500: return "RP0500";
        case TVersao::RP0700: return "RP0700";
        case TVersao::RP1000: return "RP1000";
        default: return "RP0000";
    }
}

}  // namespace orvalis::cli
