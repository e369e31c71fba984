/*
 * Plays the router's side of the RouterOS API on a connected socket. Atender reads length-prefixed
 * words into sentences, records each one and answers it from preset replies, the login exchange,
 * in-memory tables or a live stream. Ping, traceroute and traffic streams run in threads of their
 * own and write through Conexao::Enviar, whose lock keeps sentences whole. Tables, the id counter
 * and the record of received sentences belong to the simulator and are guarded by mutex_, while
 * tags, challenge and threads belong to one connection. When the connection ends, its streams are
 * cancelled and joined before that state goes away.
 */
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

// recv may deliver fewer bytes than asked, so it loops until n have arrived. A closed peer and a
// socket error both give false, and the bytes already read are then of no use.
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
    // Writes the length with its marker bits in big-endian order. A length of 200 takes the
    // two-byte form: 200 | 0x8000 is 0x80C8, sent as 0x80 0xC8.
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
    // From 0x10000000 on the length needs its top bits, so the marker gets a byte of its own and
    // the plain four-byte length follows.
    return std::string(1, char(0xF0)) + be(4, 0);
}

// Reverses Tamanho. Success with an empty word is the end of a sentence, whereas false means the
// connection is gone.
bool LerPalavra(int fd, std::string& palavra) {
    uint8_t b;
    if (!LerTudo(fd, &b, 1)) return false;
    int extra = b < 0x80 ? 0 : b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // Strips the marker bits. For 0x80 0xC8 one byte follows, the mask is 0x3F and leaves 0, and
    // the loop then gives 0xC8, that is 200. In the five-byte form the first byte carries no
    // length bits.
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
    // The zero byte is built by count because the literal "\0" would convert to an empty string.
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

// State of one connection, shared by the reading loop and its stream threads. It must outlive
// those threads, which hold a reference to it.
struct SimuladorRouterOS::Conexao {
    int fd;
    std::atomic<bool>& emPedacos;
    // Held for a whole sentence, because streams and direct answers write to the same socket and
    // their words would otherwise mix.
    std::mutex escrita;
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> fluxos;  // tag -> cancelled
    std::vector<std::thread> threads;
    // The raw challenge sent in the first login step, kept until the client's response to it
    // arrives in a second sentence.
    std::string desafio;

    // Frames and sends one sentence, adding the tag when there is one so the client can match it
    // to its request. Send results are ignored: MSG_NOSIGNAL turns a closed peer into an error
    // instead of a signal, and the reading loop notices the end.
    void Enviar(std::vector<std::string> palavras, const std::string& tag) {
        if (!tag.empty()) palavras.push_back(".tag=" + tag);
        palavras.emplace_back();  // the sentence's end
        // each word as its length prefix and its bytes; in pieces: the prefix's first byte, the
        // rest of the prefix with the first half of the word, the second half
        std::vector<std::string> pedacos;
        for (const auto& p : palavras) {
            std::string prefixo = Tamanho(uint32_t(p.size()));
            if (!emPedacos) {
                pedacos.push_back(prefixo + p);
                continue;
            }
            // "!done" in pieces goes out as its length byte 5, then "!d", then "one", so a reader
            // has to cope with breaks both after the prefix and inside a word.
            pedacos.push_back(prefixo.substr(0, 1));
            pedacos.push_back(prefixo.substr(1) + p.substr(0, p.size() / 2));
            pedacos.push_back(p.substr(p.size() / 2));
        }
        std::lock_guard t(escrita);
        if (!emPedacos) {
            std::string tudo;
            for (const auto& p : pedacos) tudo += p;
            ::send(fd, tudo.data(), tudo.size(), MSG_NOSIGNAL);
            return;
        }
        for (const auto& p : pedacos) {
            // Short words leave empty pieces. The closing word is just its zero length byte, and
            // both of its other pieces are empty.
            if (p.empty()) continue;
            ::send(fd, p.data(), p.size(), MSG_NOSIGNAL);
            // The pause gives the peer a chance to read each piece separately instead of finding
            // them joined in its buffer.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
};

SimuladorRouterOS::SimuladorRouterOS() {
    // Filled without taking mutex_, so these tables must be in place before anything else can use
    // the object.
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
    // Returns a copy, so callers can go through the rows without the lock. An unknown path reads
    // as an empty table.
    return tabelas_[caminho];
}

std::vector<std::vector<std::string>> SimuladorRouterOS::Recebidas() {
    std::lock_guard t(mutex_);
    return recebidas_;
}

// Serves one connection until the peer closes or a preset reply ends it. The order of the checks
// is part of the behaviour: recording, silence, delay, raw reply, fatal, fixed replies, and only
// then the built-in commands, so a preset can replace even "/login".
void SimuladorRouterOS::Atender(int fd) {
    Conexao c{fd, emPedacos, {}, {}, {}, {}};
    for (;;) {
        std::vector<std::string> sentenca;
        std::string palavra;
        bool ok = true;
        while ((ok = LerPalavra(fd, palavra)) && !palavra.empty()) sentenca.push_back(palavra);
        // A connection lost in the middle of a sentence drops the partial sentence; it is neither
        // recorded nor answered.
        if (!ok) break;
        if (sentenca.empty()) continue;
        {
            std::lock_guard t(mutex_);
            // Recorded before the silence check, so a test can see what was asked even when no
            // answer is sent.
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
                // Searches from position 1 to skip the leading "=". In "=name=ether1" the second
                // one is at 5, giving "name" and "ether1". Without a second one the rest of the
                // word is the key and the value is empty.
                size_t e = w.find('=', 1);
                atributos[w.substr(1, e - 1)] = e == std::string::npos ? "" : w.substr(e + 1);
            } else if (w[0] == '?') {
                size_t e = w.find('=', 1);
                filtros.emplace_back(w.substr(1, e - 1), e == std::string::npos ? "" : w.substr(e + 1));
            }
        }
        const std::string& cmd = sentenca[0];
        // Login is exempt, so a delay slows the commands but not the setup of the session.
        if (int atraso = atrasoMs.load(); atraso > 0 && cmd != "/login")
            std::this_thread::sleep_for(std::chrono::milliseconds(atraso));
        // These bytes go out exactly as given, without length prefixes or tag, and the connection
        // ends after them, which allows replies that Enviar could not produce.
        if (auto b = respostaBruta.find(cmd); b != respostaBruta.end()) {
            ::send(fd, b->second.data(), b->second.size(), MSG_NOSIGNAL);
            break;
        }
        if (cmd == fatalNoComando) {
            // Sent without a tag because it concerns the connection and not one request.
            c.Enviar({"!fatal", "session terminated on request"}, "");
            break;
        }
        if (auto f = respostasFixas.find(cmd); f != respostasFixas.end()) {
            for (const auto& s : f->second) c.Enviar(s, tag);
            continue;
        }
        if (cmd == "/login") {
            // A login without a name is the opening step. The simple mode just confirms it; the
            // other modes hand out a challenge, in upper-case hex for DesafioMaiusculo.
            if (!atributos.count("name")) {
                if (login == Login::Simples) {
                    c.Enviar({"!done"}, tag);
                } else {
                    // The literal must not contain a zero byte, since assignment from a C string
                    // would stop there.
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
            // A plain password is compared directly. Without one, the response must match the
            // digest over this connection's challenge, so both steps have to use the same
            // connection.
            bool aceito = atributos["name"] == usuario &&
                          (atributos.count("password") ? atributos["password"] == senha
                                                       : atributos["response"] == RespostaEsperada(senha, c.desafio));
            if (aceito) c.Enviar({"!done"}, tag);
            else c.Enviar({"!trap", "=message=invalid user name or password (6)"}, tag), c.Enviar({"!done"}, tag);
            continue;
        }
        if (cmd == "/cancel") {
            // The "tag" attribute names the stream to stop, while ".tag" labels the cancel request
            // itself. Only a flag is set here; the stream sees it on its next round, so its
            // closing sentences may follow this answer. An unknown tag is confirmed as well.
            if (auto f = c.fluxos.find(atributos["tag"]); f != c.fluxos.end()) *f->second = true;
            c.Enviar({"!done"}, tag);
            continue;
        }
        if (cmd == "/ping" || cmd == "/tool/traceroute" || cmd == "/interface/monitor-traffic") {
            if (fluxoMudo) continue;
            auto cancelado = std::make_shared<std::atomic<bool>>(false);
            c.fluxos[tag] = cancelado;
            // ping and traceroute stop by themselves after "count" rounds; without it, and for
            // traffic, the stream runs until "/cancel"
            int rodadas = atributos.count("count") ? std::atoi(atributos["count"].c_str()) : 0;
            std::string alvo = atributos.count("address") ? atributos["address"] : atributos["interface"];
            // c is captured by reference, which holds because Atender joins the threads before c
            // is destroyed. The others are copied because they end with this pass of the loop.
            c.threads.emplace_back([&c, cancelado, tag, cmd, rodadas, alvo] {
                int recebidos = 0;
                // Even a stream without a count stops after 2000 rounds, about 40 seconds at 20 ms
                // each, so a forgotten one cannot run forever.
                for (int seq = 0; !*cancelado && seq < 2000 && (rodadas <= 0 || seq < rodadas); ++seq) {
                    if (cmd == "/interface/monitor-traffic") {
                        c.Enviar({"!re", "=name=" + alvo, "=rx-bits-per-second=" + std::to_string(1000 + seq),
                                  "=tx-bits-per-second=" + std::to_string(2000 + seq)}, tag);
                    } else if (cmd == "/ping") {
                        // every third probe is lost, as on a lossy link
                        bool perdido = seq % 3 == 2;
                        recebidos += !perdido;
                        std::vector<std::string> w{"!re", "=seq=" + std::to_string(seq), "=host=" + alvo, "=size=56"};
                        if (perdido) w.push_back("=status=timeout");
                        else w.insert(w.end(), {"=ttl=64", "=time=" + std::to_string(seq + 1) + "ms150us"});
                        // Totals include the current probe and the loss is rounded down. At seq 2,
                        // the first loss, sent is 3, received 2 and the loss 100 * 1 / 3 = 33.
                        w.insert(w.end(), {"=sent=" + std::to_string(seq + 1), "=received=" + std::to_string(recebidos),
                                           "=packet-loss=" + std::to_string(100 * (seq + 1 - recebidos) / (seq + 1))});
                        if (recebidos > 0) w.insert(w.end(), {"=min-rtt=1ms150us", "=avg-rtt=" + std::to_string(seq / 2 + 1) + "ms",
                                                              "=max-rtt=" + std::to_string(seq + 1) + "ms150us"});
                        c.Enviar(w, tag);
                    } else {
                        // two hops per round; the second has no "last" yet on the first round
                        for (int hop = 0; hop < 2; ++hop) {
                            // Both hops of a round carry the same section number, which lets the
                            // client group them. The second hop is the requested target.
                            std::vector<std::string> w{"!re", "=.section=" + std::to_string(seq), "=address=" + (hop ? alvo : "127.0.0.1"),
                                                       "=loss=0", "=sent=" + std::to_string(seq + 1), "=avg=" + std::to_string(hop + 1) + ".5",
                                                       "=best=1.1", "=worst=" + std::to_string(hop + 2) + ".9", "=std-dev=0.3",
                                                       "=status="};
                            if (!(hop == 1 && seq == 0)) w.push_back("=last=" + std::to_string(hop + 1) + ".4");
                            c.Enviar(w, tag);
                        }
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                // A cancelled stream reports the interruption and then "!done"; one that ran out
                // of rounds sends just "!done".
                if (*cancelado) c.Enviar({"!trap", "=category=2", "=message=interrupted"}, tag);
                c.Enviar({"!done"}, tag);
            });
            continue;
        }
        // Splits at the last slash: "/ip/address/print" becomes the table "/ip/address" and the
        // action "print".
        auto barra = cmd.rfind('/');
        std::string caminho = cmd.substr(0, barra), acao = cmd.substr(barra + 1);
        if (acao == "print") {
            // Works on a copy, so mutex_ is not held while the rows are being sent.
            std::vector<Linha> linhas = Linhas(caminho);
            std::set<std::string> prop;
            if (atributos.count(".proplist"))
                for (size_t i = 0, j; i <= atributos[".proplist"].size(); i = j + 1) {
                    // For ".id,name" the first pass takes ".id" up to position 3 and the second
                    // takes "name" up to the end at 8; i then becomes 9 and the loop stops.
                    j = atributos[".proplist"].find(',', i);
                    if (j == std::string::npos) j = atributos[".proplist"].size();
                    prop.insert(atributos[".proplist"].substr(i, j - i));
                }
            int n = 0;
            for (const auto& l : linhas) {
                bool passa = true;
                // A row must match every filter exactly, and one that lacks the field does not
                // match.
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
            // One lock covers both the search and the change, so two connections cannot act on the
            // same row at once.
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
    // All flags are set before the first join, so the streams wind down together instead of one
    // after another. The joins must finish before c is destroyed.
    for (auto& [tag, cancelado] : c.fluxos) *cancelado = true;
    for (auto& t : c.threads) t.join();
}

}  // namespace orvalis::sim
