#include "coletor/walk.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvalis {

std::vector<std::string> ArgumentosWalk(const std::string& host, unsigned short porta, const std::string& community,
                                        const std::string& primeiroOid, const std::string& ultimoOid) {
    std::vector<std::string> a{"-r:" + host};
    if (porta != 161) a.push_back("-p:" + std::to_string(porta));
    a.insert(a.end(), {"-v:2", "-c:" + community, "-os:" + primeiroOid, "-op:" + ultimoOid});
    return a;
}

namespace {

std::string Sistema(const char* onde) { return std::string(onde) + ": " + std::strerror(errno); }

// Child side between vfork and exec: it runs on the parent's memory while the parent waits, so
// only system calls that touch nothing of the parent's, and no return.
[[noreturn]] void Filho(const char* programa, char* const* argv, const char* pasta, int escrita, pid_t pai) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != pai) ::_exit(127);  // the collector is already gone
    // A handler of the parent's must not run here, on the parent's memory: every caught signal
    // goes back to its default before any is unblocked; the ignored SIGPIPE too.
    for (int sinal = 1; sinal < NSIG; ++sinal) {
        struct sigaction atual {};
        if (::sigaction(sinal, nullptr, &atual) != 0) continue;
        const bool capturado = atual.sa_handler != SIG_DFL && atual.sa_handler != SIG_IGN;
        if (capturado || sinal == SIGPIPE) ::signal(sinal, SIG_DFL);
    }
    sigset_t nenhum;
    sigemptyset(&nenhum);
    ::sigprocmask(SIG_SETMASK, &nenhum, nullptr);
    if (::dup2(escrita, STDOUT_FILENO) < 0 || ::dup2(escrita, STDERR_FILENO) < 0) ::_exit(127);
    if (escrita != STDOUT_FILENO && escrita != STDERR_FILENO) ::close(escrita);
    if (::chdir(pasta) != 0) ::_exit(127);
    ::execv(programa, argv);
    ::_exit(127);
}

}  // namespace

ResultadoWalk ExecutarWalk(const std::filesystem::path& programa, const std::vector<std::string>& argumentos,
                           const std::filesystem::path& pastaTrabalho, std::chrono::milliseconds limite,
                           const std::atomic<bool>& parar, const std::function<void(std::string_view)>& aoLer) {
    ResultadoWalk r;
    // Everything the child needs is prepared before vfork.
    std::string exe = programa.string(), pasta = pastaTrabalho.string();
    std::vector<std::string> textos{programa.filename().string()};
    textos.insert(textos.end(), argumentos.begin(), argumentos.end());
    std::vector<char*> argv;
    for (auto& t : textos) argv.push_back(t.data());
    argv.push_back(nullptr);

    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) {
        r.erro = Sistema("pipe");
        return r;
    }
    const pid_t pai = ::getpid();
    // vfork, not fork: copying the page tables of a collector that holds the database engine
    // took tens of milliseconds per walk, and five walks start at once.
    const pid_t pid = ::vfork();
    if (pid == 0) Filho(exe.c_str(), argv.data(), pasta.c_str(), tubo[1], pai);
    ::close(tubo[1]);
    if (pid < 0) {
        r.erro = Sistema("vfork");
        ::close(tubo[0]);
        return r;
    }

    const auto fim = std::chrono::steady_clock::now() + limite;
    bool morto = false;
    char buf[65536];
    bool leuAlgo = false;  // the tool itself ran (exec failures print nothing)
    for (;;) {
        if (!morto && (parar.load() || std::chrono::steady_clock::now() >= fim)) {
            ::kill(pid, SIGKILL);
            morto = true;
            r.erro = parar.load() ? "walk interrompido: serviço parando"
                                  : "walk interrompido após " + std::to_string(limite.count() / 1000) + " s";
        }
        pollfd p{tubo[0], POLLIN, 0};
        int n = ::poll(&p, 1, 100);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) continue;
        ssize_t lidos = ::read(tubo[0], buf, sizeof buf);
        if (lidos < 0 && errno == EINTR) continue;
        if (lidos <= 0) break;
        leuAlgo = true;
        if (aoLer) aoLer(std::string_view(buf, size_t(lidos)));
        else r.saida.append(buf, size_t(lidos));
    }
    ::close(tubo[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (morto) return r;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        r.concluido = true;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && !leuAlgo) {
        r.erro = "não foi possível executar " + exe;
    } else {
        r.erro = WIFEXITED(status) ? exe + " terminou com o código " + std::to_string(WEXITSTATUS(status))
                                   : exe + " terminou pelo sinal " + std::to_string(WTERMSIG(status));
    }
    return r;
}

}  // namespace orvalis
