#pragma once
// What a run of the network records: the events of its timeline, every call (method, outcome,
// latency), the server's and collector's resources over time, and every broken invariant with
// the moment and what broke. Shared by every thread of a run.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvalis::rede {

struct Evento {
    double t;  // seconds since the run started
    std::string texto;
};

struct Violacao {
    double t;
    std::string invariante, detalhe;
};

struct Chamada {
    double t;
    std::string metodo;
    double ms;
    int status;           // HTTP status; 0: no answer
    std::string desfecho; // "ok", "erro do método", "recusada", "sem resposta", …
};

struct Amostra {
    double t;
    const char* processo;  // "servidor" or "coletor"
    int pid;
    double rssMb;
    int descritores, threads;
};

class Diario {
public:
    Diario() : inicio_(std::chrono::steady_clock::now()) {}
    double Agora() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_).count(); }

    void Evento(const std::string& texto);
    void Violou(const std::string& invariante, const std::string& detalhe);
    void Registrar(Chamada c);
    void Amostrar(const Amostra& a);
    // An answer whose content was checked against its question and found right.
    void Conferida(const std::string& metodo);

    std::vector<rede::Evento> Eventos() const;
    std::vector<Violacao> Violacoes() const;
    std::vector<Chamada> Chamadas() const;
    std::vector<Amostra> Amostras() const;
    std::map<std::string, int> Conferidas() const;
    // One line per violation, for a test's failure message.
    std::string ResumoViolacoes() const;

private:
    std::chrono::steady_clock::time_point inicio_;
    mutable std::mutex mutex_;
    std::vector<rede::Evento> eventos_;
    std::vector<Violacao> violacoes_;
    std::vector<Chamada> chamadas_;
    std::vector<Amostra> amostras_;
    std::map<std::string, int> conferidas_;
};

// Reads a process's resident memory, descriptors and threads from /proc; false when it is gone.
bool LerRecursos(int pid, Amostra& a);

}  // namespace orvalis::rede
