/*
 * Vivo reaps the child without blocking once it has ended and keeps its status, which Esperar
 * turns into an exit code; Parar signals first and then relies on Esperar. terminou_ means the pid
 * has been reaped, after which the system may give it to another process, so no method here
 * signals it any more.
 */
#pragma once
// Starts a program as a child process and stops it, for black-box tests of the daemons.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orvalis::teste {

class Processo {
public:
    explicit Processo(const std::string& programa, std::vector<std::string> args = {}) {
        std::vector<char*> argv{const_cast<char*>(programa.c_str())};
        for (auto& a : args) argv.push_back(a.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, programa.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~Processo() {
        // Killing and then waiting leaves neither a running child nor a zombie behind.
        if (pid_ > 0 && !terminou_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Vivo() {
        if (terminou_) return false;
        int st;
        if (::waitpid(pid_, &st, WNOHANG) == pid_) {
            terminou_ = true;
            status_ = st;
            return false;
        }
        return true;
    }
    // Waits for the end (killing it after the limit); answers the exit code, or -1.
    int Esperar(std::chrono::milliseconds limite = std::chrono::seconds(30)) {
        auto fim = std::chrono::steady_clock::now() + limite;
        while (Vivo()) {
            if (std::chrono::steady_clock::now() > fim) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status_, 0);
                terminou_ = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Death by a signal also gives -1, so a child that does not handle Parar's SIGTERM answers
        // -1 rather than 0.
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    int Parar(int sinal = SIGTERM) {
        if (Vivo()) ::kill(pid_, sinal);
        return Esperar();
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool terminou_ = false;
    int status_ = 0;
};

}  // namespace orvalis::teste
