/*
 * Pedir writes a request and hands over to Ler, which cuts one answer out of the bytes Receber
 * gathers in buffer_. Bytes past that answer stay there for the next Ler, so one connection can
 * carry several requests in turn. After EnviarBruto the caller must call Ler itself. A failed
 * connect shows in Conectada, and a header that never completes leaves status at 0. EsperarPorta
 * uses the constructor's connect as its probe.
 */
#pragma once
// A small blocking HTTP/1.1 client for tests, over a plain socket to 127.0.0.1, so tests can
// also send requests no library would build.
#include "support/rede_local.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

namespace orvalis::teste {

struct RespostaHttp {
    int status = 0;
    std::map<std::string, std::string> cabecalhos;  // names in lower case
    std::string corpo;
    std::string Cabecalho(const std::string& n) const {
        auto it = cabecalhos.find(n);
        return it == cabecalhos.end() ? std::string() : it->second;
    }
};

class ConexaoHttp {
public:
    // `esperaS`: how long a read waits for the server before giving up.
    explicit ConexaoHttp(unsigned short porta, int esperaS = 10) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(porta);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Zero seconds would mean no limit, and a read could then block forever.
        timeval tv{esperaS, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~ConexaoHttp() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Conectada() const { return fd_ >= 0; }

    void EnviarBruto(const std::string& dados) {
        size_t enviado = 0;
        while (enviado < dados.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error return instead of a SIGPIPE that would end the test process.
            ssize_t n = ::send(fd_, dados.data() + enviado, dados.size() - enviado, MSG_NOSIGNAL);
            if (n <= 0) return;  // the server may close early (413)
            enviado += size_t(n);
        }
    }

    RespostaHttp Pedir(const std::string& metodo, const std::string& alvo, const std::string& corpo = "",
                       const std::map<std::string, std::string>& cabecalhos = {}) {
        std::string req = metodo + " " + alvo + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (auto& [n, v] : cabecalhos) req += n + ": " + v + "\r\n";
        // A POST without a body still announces length 0, which tells the server not to wait for
        // one.
        if (!corpo.empty() || metodo == "POST") req += "Content-Length: " + std::to_string(corpo.size()) + "\r\n";
        req += "\r\n" + corpo;
        EnviarBruto(req);
        return Ler();
    }

    // Reads one answer (Content-Length framed).
    RespostaHttp Ler() {
        RespostaHttp r;
        size_t fimCab;
        while ((fimCab = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!Receber()) return r;
        std::string cab = buffer_.substr(0, fimCab);
        buffer_.erase(0, fimCab + 4);
        // In "HTTP/1.1 200 OK" the version and the space fill positions 0 to 8, so the code is at
        // 9 to 11.
        r.status = std::stoi(cab.substr(9, 3));
        size_t pos = cab.find("\r\n");
        // pos stands on the line break before each header. The last header has none after it,
        // because cab was cut there, so prox becomes npos and ends the loop.
        while (pos != std::string::npos) {
            size_t prox = cab.find("\r\n", pos + 2);
            std::string linha = cab.substr(pos + 2, prox == std::string::npos ? std::string::npos : prox - pos - 2);
            size_t dp = linha.find(':');
            if (dp != std::string::npos) {
                std::string nome = linha.substr(0, dp);
                for (auto& c : nome) c = char(std::tolower(static_cast<unsigned char>(c)));
                r.cabecalhos[nome] = linha.substr(linha.find_first_not_of(' ', dp + 1));
            }
            pos = prox;
        }
        // An answer without Content-Length gets an empty corpo, and whatever follows its header
        // stays in buffer_.
        size_t tamanho = std::stoul(r.Cabecalho("content-length").empty() ? "0" : r.Cabecalho("content-length"));
        while (buffer_.size() < tamanho)
            if (!Receber()) break;
        // If the peer closes or the time-out passes early, corpo is shorter than announced.
        r.corpo = buffer_.substr(0, tamanho);
        buffer_.erase(0, tamanho);
        return r;
    }

    // True when the server closed the connection.
    bool Fechada() {
        char c;
        // Reads past buffer_: a byte that does arrive is consumed and lost to a later Ler. A
        // time-out or a reset answers false.
        return ::recv(fd_, &c, 1, 0) == 0;
    }
    // True when the server closed or reset the connection (a reset is what a peer closing with
    // unread data sends), false when the receive time-out passed first.
    bool Encerrada() {
        char c;
        ssize_t n = ::recv(fd_, &c, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

private:
    bool Receber() {
        char buf[8192];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // Close, error and time-out all end the read alike.
        if (n <= 0) return false;
        buffer_.append(buf, size_t(n));
        return true;
    }
    int fd_ = -1;
    std::string buffer_;
};

inline unsigned short PortaLivreTeste() { return PortaLivre(SOCK_STREAM); }

inline bool EsperarPorta(unsigned short porta, std::chrono::milliseconds limite = std::chrono::seconds(15)) {
    auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
        if (ConexaoHttp(porta).Conectada()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace orvalis::teste
