#pragma once
// A RouterOS API router on 127.0.0.1 for tests: both login methods, tagged replies, "!empty",
// "!fatal", tables that print, filter and remove, streams until "/cancel", and a record of every
// sentence received.
#include "sim/servidor_teste.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvalis::sim {

class SimuladorRouterOS : public ServidorTeste {
public:
    using Linha = std::map<std::string, std::string>;
    enum class Login { Desafio, DesafioMaiusculo, Simples };

    SimuladorRouterOS();
    ~SimuladorRouterOS() override { Parar(); }

    // Everything below may be set before or between client calls.
    Login login = Login::Desafio;
    std::string usuario = "admin", senha = "s3nha";
    bool vazioComoEmpty = false;           // a print without rows answers "!empty" then "!done"
    std::atomic<bool> silencio{false};     // read everything, answer nothing
    std::atomic<bool> fluxoMudo{false};    // logs in, but streaming commands get no reply at all
    std::atomic<int> atrasoMs{0};          // commands other than /login are answered this late
    std::set<std::string> reaparecem;      // PPP logins that reconnect at once after removal
    // Replies given as they stand (each a list of words; the tag is added) to a command.
    std::map<std::string, std::vector<std::vector<std::string>>> respostasFixas;
    // Raw bytes sent instead of an answer to a command; the connection is closed after them.
    std::map<std::string, std::string> respostaBruta;
    std::string fatalNoComando;            // this command gets "!fatal" and the session ends
    // Every sentence written in pieces, cut inside length prefixes and inside words, as a
    // router's replies may arrive (off: each sentence in one write, for benchmarks).
    std::atomic<bool> emPedacos{true};

    void Tabela(const std::string& caminho, std::vector<Linha> linhas);
    std::vector<Linha> Linhas(const std::string& caminho);
    // Every sentence received, words in order (the tag word included).
    std::vector<std::vector<std::string>> Recebidas();

private:
    struct Conexao;
    void Atender(int fd) override;

    std::mutex mutex_;
    std::map<std::string, std::vector<Linha>> tabelas_;
    std::vector<std::vector<std::string>> recebidas_;
    int proximoId_ = 100;
};

}  // namespace orvalis::sim
