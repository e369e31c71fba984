#include "sim/routeros_sim.hpp"

#include "support/rede_local.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace orvalis::sim {

namespace {

bool LerTudo(int fd, void* dest, size_t n) {
    auto* p = static_cast<char*>(dest);
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r, n -= size_t(r);
    }
    return true;
}

// A word's length prefix as the router writes it: 1 to 5 bytes, the high bits of the first
// byte telling how many follow.
std::string Tamanho(uint32_t n) {
    auto be = [&](int bytes, uint32_t marca) {
        std::string r;
        uint32_t v = n | marca;
        for (int i = bytes - 1; i >= 0; --i) r += char((v >> (8 * i)) & 0xFF);
        return r;
    };
    if (n < 0x80) return be(1, 0);
    if (n < 0x4000) return be(2, 0x8000);
    if (n < 0x200000) return be(3, 0xC00000);
    if (n < 0x10000000) return be(4, 0xE0000000);
    return std::string(1, char(0xF0)) + be(4, 0);
}

bool LerPalavra(int fd, std::string& palavra) {
    uint8_t b;
    if (!LerTudo(fd, &b, 1)) return false;
    int extra = b < 0x80 ? 0 : b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t n = extra == 4 ? 0 : b & (0xFFu >> (extra + 1));
    for (int i = 0; i < extra; ++i) {
        if (!LerTudo(fd, &b, 1)) return false;
        n = (n << 8) | b;
    }
    palavra.assign(n, '\0');
    return n == 0 || LerTudo(fd, palavra.data(), n);
}

// The answer a client must give to the MD5 challenge: "00" and the hex digest of a zero byte,
// the password and the challenge bytes.
std::string RespostaEsperada(const std::string& senha, const std::string& desafio) {
    std::string dados = std::string(1, '\0') + senha + desafio;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(dados.data(), dados.size(), md, &n, EVP_md5(), nullptr);
    std::string r = "00";
    char b[3];
    for (unsigned int i = 0; i < n; ++i) std::snprintf(b, sizeof b, "%02x", md[i]), r += b;
    return r;
}

}  // namespace

struct SimuladorRouterOS::Conexao {
    int fd;
    std::mutex escrita;
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> fluxos;  // tag -> cancelled
    std::vector<std::thread> threads;
    std::string desafio;

    void Enviar(const std::vector<std::string>& palavras, const std::string& tag) {
        std::string bytes;
        for (const auto& p : palavras) bytes += Tamanho(uint32_t(p.size())) + p;
        if (!tag.empty()) bytes += Tamanho(uint32_t(5 + tag.size())) + ".tag=" + tag;
        bytes += '\0';
        std::lock_guard t(escrita);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
};

SimuladorRouterOS::SimuladorRouterOS() {
    tabelas_["/system/resource"] = {{{".id", "*0"}, {"version", "6.49.10 (long-term)"}, {"uptime", "1w2d"}}};
    tabelas_["/system/identity"] = {{{"name", "RB-Centro"}}};
    Iniciar();
}

void SimuladorRouterOS::Tabela(const std::string& caminho, std::vector<Linha> linhas) {
    std::lock_guard t(mutex_);
    for (auto& l : linhas)
        if (!l.count(".id")) l[".id"] = "*" + std::to_string(proximoId_++);
    tabelas_[caminho] = std::move(linhas);
}

std::vector<SimuladorRouterOS::Linha> SimuladorRouterOS::Linhas(const std::string& caminho) {
    std::lock_guard t(mutex_);
    return tabelas_[caminho];
}

std::vector<std::vector<std::string>> SimuladorRouterOS::Recebidas() {
    std::lock_guard t(mutex_);
    return recebidas_;
}

void SimuladorRouterOS::Atender(int fd) {
    Conexao c{fd, {}, {}, {}, {}};
    for (;;) {
        std::vector<std::string> sentenca;
        std::string palavra;
        bool ok = true;
        while ((ok = LerPalavra(fd, palavra)) && !palavra.empty()) sentenca.push_back(palavra);
        if (!ok) break;
        if (sentenca.empty()) continue;
        {
            std::lock_guard t(mutex_);
            recebidas_.push_back(sentenca);
        }
        if (silencio) continue;
        std::string tag;
        std::map<std::string, std::string> atributos;
        std::vector<std::pair<std::string, std::string>> filtros;
        for (size_t i = 1; i < sentenca.size(); ++i) {
            const std::string& w = sentenca[i];
            if (w.rfind(".tag=", 0) == 0) tag = w.substr(5);
            else if (w[0] == '=') {
                size_t e = w.find('=', 1);
                atributos[w.substr(1, e - 1)] = e == std::string::npos ? "" : w.substr(e + 1);
            } else if (w[0] == '?') {
                size_t e = w.find('=', 1);
                filtros.emplace_back(w.substr(1, e - 1), e == std::string::npos ? "" : w.substr(e + 1));
            }
        }
        const std::string& cmd = sentenca[0];
        if (auto b = respostaBruta.find(cmd); b != respostaBruta.end()) {
            ::send(fd, b->second.data(), b->second.size(), MSG_NOSIGNAL);
            break;
        }
        if (cmd == fatalNoComando) {
            c.Enviar({"!fatal", "session terminated on request"}, "");
            break;
        }
        if (auto f = respostasFixas.find(cmd); f != respostasFixas.end()) {
            for (const auto& s : f->second) c.Enviar(s, tag);
            continue;
        }
        if (cmd == "/login") {
            if (!atributos.count("name")) {
                if (login == Login::Simples) {
                    c.Enviar({"!done"}, tag);
                } else {
                    c.desafio = "\xab\xcd\xef\x01\x23\x45\x67\x89\x9a\xbc\xde\xf0\x12\x34\x56\x78";
                    std::string hex;
                    char b[3];
                    for (unsigned char ch : c.desafio) std::snprintf(b, sizeof b, "%02x", ch), hex += b;
                    if (login == Login::DesafioMaiusculo)
                        for (auto& ch : hex) ch = char(std::toupper(static_cast<unsigned char>(ch)));
                    c.Enviar({"!done", "=ret=" + hex}, tag);
                }
                continue;
            }
            bool aceito = atributos["name"] == usuario &&
                          (atributos.count("password") ? atributos["password"] == senha
                                                       : atributos["response"] == RespostaEsperada(senha, c.desafio));
            if (aceito) c.Enviar({"!done"}, tag);
            else c.Enviar({"!trap", "=message=invalid user name or password (6)"}, tag), c.Enviar({"!done"}, tag);
            continue;
        }
        if (cmd == "/cancel") {
            if (auto f = c.fluxos.find(atributos["tag"]); f != c.fluxos.end()) *f->second = true;
            c.Enviar({"!done"}, tag);
            continue;
        }
        if (cmd == "/ping" || cmd == "/tool/traceroute" || cmd == "/interface/monitor-traffic") {
            auto cancelado = std::make_shared<std::atomic<bool>>(false);
            c.fluxos[tag] = cancelado;
            c.threads.emplace_back([&c, cancelado, tag, cmd] {
                for (int seq = 0; !*cancelado && seq < 2000; ++seq) {
                    if (cmd == "/interface/monitor-traffic")
                        c.Enviar({"!re", "=name=<pppoe-x>", "=rx-bits-per-second=" + std::to_string(1000 + seq),
                                  "=tx-bits-per-second=" + std::to_string(2000 + seq)}, tag);
                    else c.Enviar({"!re", "=seq=" + std::to_string(seq), "=host=192.0.2.1", "=time=1ms"}, tag);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                c.Enviar({"!trap", "=category=2", "=message=interrupted"}, tag);
                c.Enviar({"!done"}, tag);
            });
            continue;
        }
        auto barra = cmd.rfind('/');
        std::string caminho = cmd.substr(0, barra), acao = cmd.substr(barra + 1);
        if (acao == "print") {
            std::vector<Linha> linhas = Linhas(caminho);
            std::set<std::string> prop;
            if (atributos.count(".proplist"))
                for (size_t i = 0, j; i <= atributos[".proplist"].size(); i = j + 1) {
                    j = atributos[".proplist"].find(',', i);
                    if (j == std::string::npos) j = atributos[".proplist"].size();
                    prop.insert(atributos[".proplist"].substr(i, j - i));
                }
            int n = 0;
            for (const auto& l : linhas) {
                bool passa = true;
                for (auto& [k, v] : filtros) passa &= l.count(k) && l.at(k) == v;
                if (!passa) continue;
                std::vector<std::string> s{"!re"};
                for (auto& [k, v] : l)
                    if (prop.empty() || prop.count(k)) s.push_back("=" + k + "=" + v);
                c.Enviar(s, tag);
                ++n;
            }
            if (n == 0 && vazioComoEmpty) c.Enviar({"!empty"}, tag);
            c.Enviar({"!done"}, tag);
        } else if (acao == "remove") {
            std::lock_guard t(mutex_);
            auto& linhas = tabelas_[caminho];
            auto it = std::find_if(linhas.begin(), linhas.end(), [&](const Linha& l) { return l.at(".id") == atributos[".id"]; });
            if (it == linhas.end()) {
                c.Enviar({"!trap", "=message=no such item"}, tag);
            } else if (reaparecem.count((*it)["name"])) {
                (*it)[".id"] = "*" + std::to_string(proximoId_++);  // reconnected under a new id
            } else {
                linhas.erase(it);
            }
            c.Enviar({"!done"}, tag);
        } else {
            c.Enviar({"!done"}, tag);  // set and anything else: accepted
        }
    }
    for (auto& [tag, cancelado] : c.fluxos) *cancelado = true;
    for (auto& t : c.threads) t.join();
}

}  // namespace orvalis::sim
