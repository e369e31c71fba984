#pragma once
// A TL1 management system on 127.0.0.1 for tests: LOGIN, SHAKEHAND and any command by its verb,
// with completed, denied and busy replies, silence, replies cut in several TCP segments, long
// tables in several blocks, and a record of every command received.
#include "sim/servidor_teste.hpp"

#include <atomic>
#include <functional>
#include <optional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvalis::sim {

class SimuladorTL1 : public ServidorTeste {
public:
    SimuladorTL1() { Iniciar(); }
    ~SimuladorTL1() override { Parar(); }

    std::string usuario = "tl1", senha = "pw";
    std::atomic<int> ocupado{0};          // the next N commands answer "busy"; -1 = every command
    std::atomic<int> loginsMudos{0};      // the next N LOGINs get no answer
    std::atomic<bool> silencio{false};    // commands (not LOGIN) get no answer
    std::atomic<int> pedacos{1};          // each reply is sent in this many segments
    std::string verboLento;               // replies to this verb wait `atrasoMs` first
    std::atomic<int> atrasoMs{0};
    // Every command but LOGIN is answered after this many milliseconds (may change at any time).
    std::atomic<int> atrasoComandosMs{0};
    // The reply to a command computed from its whole text (set before the first connection);
    // nothing: the fixed replies below decide.
    std::function<std::optional<std::string>(const std::string& comando)> gerador;
    // Habits of real management systems, off by default:
    std::string aposResposta;                 // sent right after every reply's ";" line ("\r\n<")
    std::atomic<bool> confirmaIP{false};      // "IP <ctag>" and a "<" prompt before each reply
    std::atomic<bool> alarmeAntes{false};     // an autonomous alarm before each reply
    std::atomic<bool> soLF{false};            // lines end in LF alone
    // Full reply text by command verb ("LST-ONUSTATE"); any other command completes empty.
    std::map<std::string, std::string> respostas;

    std::vector<std::string> Recebidos();  // every command, LOGIN included, as received

    static std::string Completo(const std::string& corpo = "");
    static std::string Negado(const std::string& linhas);
    static std::string Ocupado();
    // A reply that neither completes nor is denied ("PRTL", "RTRV", ...).
    static std::string ComDesfecho(const std::string& desfecho);
    // An autonomous alarm message, as sent between replies.
    static std::string Alarme();
    // UTF-8 text in Windows-1252, the management systems' code page (Latin-1 letters).
    static std::string EmWindows1252(const std::string& utf8);
    // A table block body: title, dashes, header, rows, dashes.
    static std::string Tabela(const std::vector<std::string>& colunas, const std::vector<std::vector<std::string>>& linhas);
    // A long table as the management systems send it: several blocks with block information,
    // separated by ">" lines, the last ending with ";".
    static std::string EmBlocos(const std::vector<std::string>& colunas, const std::vector<std::vector<std::string>>& linhas,
                                size_t porBloco);

private:
    void Atender(int fd) override;
    std::mutex mutex_;
    std::vector<std::string> recebidos_;
};

}  // namespace orvalis::sim
