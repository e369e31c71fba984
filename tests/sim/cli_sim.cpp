/*
 * Plays the server side of a telnet command line on one connected socket. Received bytes are split
 * into telnet commands, which are recorded and partly answered, and typed lines, which drive a
 * login sequence and then a command prompt. At the prompt, a reply comes from the configured
 * answers, the built-in version texts or one of three responders, which are given the current
 * directory or the firmware. Lines and negotiation are shared with other threads under mutex_; the
 * rest of the session's progress is local, so each connection starts at the login.
 */
#include "sim/cli_sim.hpp"

#include "support/rede_local.hpp"

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace orvalis::sim {

namespace {
// WILL to DONT are consecutive (251 to 254), which the range test in Atender relies on.
constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, ECHO = 1;

// Joins with backslashes and without a leading one: {"a", "b"} gives a\b, and the root gives an
// empty string.
std::string Caminho(const std::vector<std::string>& diretorio) {
    std::string c;
    for (const auto& d : diretorio) c += (c.empty() ? "" : "\\") + d;
    return c;
}
}

std::vector<std::string> SimuladorCLI::Linhas() {
    // The copy is made under the lock, so a caller can inspect it while a session keeps appending.
    std::lock_guard t(mutex_);
    return linhas_;
}

std::vector<std::string> SimuladorCLI::Negociacao() {
    std::lock_guard t(mutex_);
    return negociacao_;
}

void SimuladorCLI::Atender(int fd) {
    auto enviar = [&](const std::string& texto) {
        int partes = std::max(1, pedacos.load());
        // Rounds up: 10 bytes in 3 parts gives 4, sent as 4, 4 and 2. With more parts than bytes,
        // each send carries one byte.
        size_t tamanho = (texto.size() + size_t(partes) - 1) / size_t(partes);
        for (size_t p = 0; p < texto.size(); p += std::max<size_t>(1, tamanho)) {
            ::send(fd, texto.data() + p, std::min(tamanho, texto.size() - p), MSG_NOSIGNAL);
            // TCP keeps no boundaries between sends; the pause makes it likely that the client
            // reads the pieces separately.
            if (partes > 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    // negotiation first, as telnet servers do: echo and suppress-go-ahead offered, terminal
    // type asked for
    enviar(std::string{char(IAC), char(WILL), 1, char(IAC), char(WILL), 3, char(IAC), char(DO), 24});
    enviar(pedidoLogin);
    enum class Etapa { Usuario, Senha, User, EnableSenha, Prompt } etapa = Etapa::Usuario;
    std::vector<std::string> diretorio;
    auto prompt = [&] {
        std::string p = hostname;
        for (const auto& d : diretorio) p += "\\" + d;
        return p + "#";
    };
    bool eco = true;  // offered at once; the client may refuse it
    // Echo comes per finished line, not per character. The replies to both passwords leave it out.
    auto ecoar = [&](const std::string& digitado) { return eco ? digitado : std::string(); };
    // Both survive from one recv to the next, so a line or a telnet command may arrive split over
    // several reads.
    std::string linha, pendente;
    bool usuarioErrado = false;
    char buf[4096];
    bool ligado = true;
    while (ligado) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        pendente.append(buf, size_t(n));
        size_t i = 0;
        while (ligado && i < pendente.size()) {
            unsigned char b = static_cast<unsigned char>(pendente[i]);
            if (b == IAC) {
                // Leaves only the inner loop with i still on the IAC, so the erase below keeps it
                // for the next read.
                if (i + 1 >= pendente.size()) break;  // incomplete: wait for more
                unsigned char c = static_cast<unsigned char>(pendente[i + 1]);
                // A doubled IAC stands for one literal 255 byte in the data.
                if (c == IAC) {
                    linha += char(IAC);
                    i += 2;
                    continue;
                }
                if (c >= WILL && c <= DONT) {
                    if (i + 2 >= pendente.size()) break;
                    std::string nome = c == WONT ? "WONT" : c == DONT ? "DONT" : c == WILL ? "WILL" : "DO";
                    unsigned char opcao = static_cast<unsigned char>(pendente[i + 2]);
                    {
                        std::lock_guard t(mutex_);
                        negociacao_.push_back(nome + " " + std::to_string(opcao));
                    }
                    // a client that does not want the echo gets none from now on
                    if (c == DONT && opcao == ECHO && eco) {
                        // Once cleared, a repeated DONT ECHO is recorded but gets no second WONT.
                        eco = false;
                        enviar(std::string{char(IAC), char(WONT), char(ECHO)});
                    }
                    i += 3;
                    continue;
                }
                i += 2;
                continue;
            }
            ++i;
            // A line is complete at its CR; dropping the LF or NUL that telnet sends after it
            // avoids an extra empty line.
            if (b == '\n' || b == 0) continue;
            if (b != '\r') {
                linha += char(b);
                continue;
            }
            std::string recebida = linha;
            linha.clear();
            {
                std::lock_guard t(mutex_);
                // Every finished line is kept, including user names, passwords and empty lines.
                linhas_.push_back(recebida);
            }
            switch (etapa) {
                case Etapa::Usuario:
                    // A wrong name is only remembered here; the client learns of it after the
                    // password, with the same message as for a wrong password.
                    usuarioErrado = recebida != usuario;
                    enviar(ecoar(recebida) + "\r\nPassword: ");
                    etapa = Etapa::Senha;
                    break;
                case Etapa::Senha:
                    // Tested before the credentials, so even correct ones lead back to the login.
                    if (loginSemFim) {
                        enviar("\r\n" + pedidoLogin);
                        etapa = Etapa::Usuario;
                    } else if (usuarioErrado || recebida != senha) {
                        enviar("\r\nBad UserName or Password\r\n");
                        ligado = false;
                    } else {
                        enviar("\r\nUser> ");
                        etapa = Etapa::User;
                    }
                    break;
                case Etapa::User:
                    if (recebida == "ENABLE") {
                        enviar(ecoar("ENABLE") + "\r\nPassword: ");
                        etapa = Etapa::EnableSenha;
                    } else {
                        enviar("\r\nUser> ");
                    }
                    break;
                case Etapa::EnableSenha:
                    if (recebida != enable) {
                        enviar("\r\nBad Password...\r\n");
                        ligado = false;
                    } else {
                        enviar("\r\n" + prompt() + " ");
                        etapa = Etapa::Prompt;
                    }
                    break;
                case Etapa::Prompt: {
                    if (recebida == comandoQueDerruba) {
                        ligado = false;
                        break;
                    }
                    // Neither echo nor prompt is sent, so the client is left waiting, but the
                    // session goes on and handles the next line.
                    if (recebida == comandoMudo) break;
                    // The empty check matters because every line starts with an empty prefix. This
                    // delay adds to the general one below.
                    if (!comandoLento.empty() && recebida.rfind(comandoLento, 0) == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(atrasoMs.load()));
                    if (int atraso = atrasoComandosMs.load(); atraso > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(atraso));
                    std::string saida;
                    // Must come before the "cd " prefix test, which would otherwise push ".." as a
                    // directory. At the root it changes nothing.
                    if (recebida == "cd ..") {
                        if (!diretorio.empty()) diretorio.pop_back();
                    } else if (recebida.rfind("cd ", 0) == 0) {
                        diretorio.push_back(recebida.substr(3));
                    } else if (recebida == "terminal length 0" || recebida.empty()) {
                    } else if (auto r = respostas.find(recebida); r != respostas.end()) {
                        // Configured answers win over the version texts and responders below, but
                        // cannot replace cd, "terminal length 0" or the empty line handled above.
                        saida = r->second;
                    } else if (recebida == "version" && (firmware == "VR3.0" || firmware == "VR3.2")) {
                        saida = "system device version is:" + firmware + "\r\n";
                    } else if (recebida == "version" && firmware.empty()) {
                        saida = "system device version is:unknown\r\n";
                    } else if (recebida == "show version" && firmware == "V104R000") {
                        saida = "system device version is:V104R000\r\n";
                    } else if (auto w = servicos.Responder(Caminho(diretorio), recebida, firmware == "V104R000")) {
                        // The responders are asked in turn, and the first that returns a value
                        // decides the reply.
                        saida = *w;
                    } else if (auto o = olt.Responder(firmware, Caminho(diretorio), recebida)) {
                        saida = *o;
                    } else if (auto v = voz.Responder(recebida, Caminho(diretorio), firmware)) {
                        saida = *v;
                    } else {
                        saida = "% Unknown command.\r\n";
                    }
                    // The prompt follows the output directly, so an output has to end with its own
                    // line break for the prompt to start a new line.
                    enviar(ecoar(recebida) + "\r\n" + saida + prompt() + " ");
                    break;
                }
            }
        }
        // Drops only what was consumed; an incomplete telnet command stays at the front for the
        // next recv to complete.
        pendente.erase(0, i);
    }
}

}  // namespace orvalis::sim
