/*
 * Keeps a run's records in memory: writers append under one mutex, and readers get copies made
 * under it, so threads can go on recording while a report is read. Events and violations are also
 * printed as they happen. LerRecursos uses none of this state; it fills a sample from /proc.
 */
#include "rede/diario.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace orvalis::rede {

void Diario::Evento(const std::string& texto) {
    // Taken before the lock, so waiting does not shift the time; two threads may therefore be
    // stored slightly out of time order.
    const double t = Agora();
    std::lock_guard l(mutex_);
    eventos_.push_back({t, texto});
    std::fprintf(stderr, "[%7.1f s] %s\n", t, texto.c_str());
}

void Diario::Violou(const std::string& invariante, const std::string& detalhe) {
    const double t = Agora();
    std::lock_guard l(mutex_);
    violacoes_.push_back({t, invariante, detalhe});
    std::fprintf(stderr, "[%7.1f s] VIOLADO %s: %s\n", t, invariante.c_str(), detalhe.c_str());
}

void Diario::Registrar(Chamada c) {
    std::lock_guard l(mutex_);
    // Kept in order of completion, as t is the sending time: a 5 s call sent at 3 s lands after a
    // 1 s call sent at 4 s.
    chamadas_.push_back(std::move(c));
}

void Diario::Amostrar(const Amostra& a) {
    std::lock_guard l(mutex_);
    amostras_.push_back(a);
}

void Diario::Conferida(const std::string& metodo) {
    std::lock_guard l(mutex_);
    ++conferidas_[metodo];
}

std::map<std::string, int> Diario::Conferidas() const {
    std::lock_guard l(mutex_);
    return conferidas_;
}

std::vector<rede::Evento> Diario::Eventos() const {
    std::lock_guard l(mutex_);
    return eventos_;
}
std::vector<Violacao> Diario::Violacoes() const {
    std::lock_guard l(mutex_);
    return violacoes_;
}
std::vector<Chamada> Diario::Chamadas() const {
    std::lock_guard l(mutex_);
    return chamadas_;
}
std::vector<Amostra> Diario::Amostras() const {
    std::lock_guard l(mutex_);
    return amostras_;
}

std::string Diario::ResumoViolacoes() const {
    std::ostringstream o;
    // Violacoes() takes the mutex itself; holding it here too would deadlock.
    for (const Violacao& v : Violacoes()) o << "at " << v.t << " s: " << v.invariante << ": " << v.detalhe << "\n";
    return o.str();
}

bool LerRecursos(int pid, Amostra& a) {
    if (pid <= 0) return false;
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream status(base + "/status");
    if (!status) return false;
    a.pid = pid;
    for (std::string linha; std::getline(status, linha);) {
        // The kernel gives kB: 204800 becomes 200.
        if (linha.rfind("VmRSS:", 0) == 0) a.rssMb = std::stod(linha.substr(6)) / 1024.0;
        if (linha.rfind("Threads:", 0) == 0) a.threads = std::stoi(linha.substr(8));
    }
    std::error_code ec;
    a.descritores = 0;
    // The error_code forms keep a process that ends midway from throwing; the loop stops and the
    // result is false, with the sample partly filled.
    for (auto it = std::filesystem::directory_iterator(base + "/fd", ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++a.descritores;
    return !ec;
}

}  // namespace orvalis::rede
