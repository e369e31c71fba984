/*
 * Serves TL1 over a plain TCP stream: each connection's bytes are gathered, cut at every semicolon
 * into commands, recorded, matched to a reply and sent back with the configured delays, prompts,
 * alarms and cuts. The static builders compose reply texts on one common header, both for the
 * serving loop and for callers filling in the canned answers. Connections run on separate threads
 * and share the record of commands, which the mutex guards. The plain strings, the map and the
 * generator are read without a lock, so they must not change while a command is being served.
 */
#include "sim/tl1_sim.hpp"

#include "support/rede_local.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace orvalis::sim {

namespace {
const std::string kCabecalho = "\r\n\n   192.0.2.10 2026-12-14 10:00:00\r\n";
const std::string kTracos(50, '-');

// Puts tabs between cells only, so {"a", "b"} gives "a\tb" and an empty row gives an empty line.
// Cells are not escaped: a tab inside one would shift the columns after it.
std::string Juntar(const std::vector<std::string>& v) {
    std::string r;
    for (size_t i = 0; i < v.size(); ++i) r += (i ? "\t" : "") + v[i];
    return r;
}
}  // namespace

// `corpo` must end its own last line, because the closing ";" has to stand on a line by itself.
std::string SimuladorTL1::Completo(const std::string& corpo) {
    return kCabecalho + "M  CTAG COMPLD\r\n   EN=0   ENDESC=No error\r\n" + corpo + ";\r\n";
}
std::string SimuladorTL1::Negado(const std::string& linhas) { return kCabecalho + "M  CTAG DENY\r\n" + linhas + ";\r\n"; }
std::string SimuladorTL1::Ocupado() { return kCabecalho + "M  CTAG DENY\r\n   EN=DDB   ENDESC=device is busy\r\n;\r\n"; }

std::string SimuladorTL1::ComDesfecho(const std::string& desfecho) { return kCabecalho + "M  CTAG " + desfecho + "\r\n;\r\n"; }

std::string SimuladorTL1::Alarme() {
    return kCabecalho + "*C 17 REPT ALM ONU\r\n   \"NA-NA-1-2-3:CR,LOS,SA:ALMTIME=2026-12-14 10:00:00\"\r\n;\r\n";
}

// Folds each two-byte sequence into one byte: "é" is C3 A9, so 03 shifted left by six gives C0,
// and 29 from the second byte makes E9. Other bytes pass unchanged, so characters above U+00FF
// keep their UTF-8 form.
std::string SimuladorTL1::EmWindows1252(const std::string& utf8) {
    std::string r;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {  // U+0080..U+00FF: the same code in 1252
            r += char(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            r += char(c);
        }
    }
    return r;
}

std::string SimuladorTL1::Tabela(const std::vector<std::string>& colunas, const std::vector<std::vector<std::string>>& linhas) {
    std::string r = "   List of records\r\n" + kTracos + "\r\n" + Juntar(colunas) + "\r\n";
    for (const auto& l : linhas) r += Juntar(l) + "\r\n";
    return r + kTracos + "\r\n";
}

std::string SimuladorTL1::EmBlocos(const std::vector<std::string>& colunas, const std::vector<std::vector<std::string>>& linhas,
                                   size_t porBloco) {
    // Rounds up, so 5 rows at 2 per block make 3 blocks of 2, 2 and 1. `porBloco` must be above
    // zero, and no rows give an empty string.
    size_t blocos = (linhas.size() + porBloco - 1) / porBloco;
    std::string r;
    for (size_t b = 0; b < blocos; ++b) {
        std::vector<std::vector<std::string>> parte(linhas.begin() + long(b * porBloco),
                                                    linhas.begin() + long(std::min(linhas.size(), (b + 1) * porBloco)));
        r += kCabecalho + "M  CTAG COMPLD\r\n   EN=0   ENDESC=No error\r\n";
        r += "   total_blocks=" + std::to_string(blocos) + "\r\n   block_number=" + std::to_string(b + 1) +
             "\r\n   block_records=" + std::to_string(parte.size()) + "\r\n";
        r += Tabela(colunas, parte);
        r += b + 1 < blocos ? ">\r\n" : ";\r\n";
    }
    return r;
}

std::vector<std::string> SimuladorTL1::Recebidos() {
    // The copy is made under the lock, so a caller can inspect it while connections keep adding
    // commands.
    std::lock_guard t(mutex_);
    return recebidos_;
}

void SimuladorTL1::Atender(int fd) {
    std::string buffer;
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // Zero or an error ends the session; the shutdown done when the server stops also wakes a
        // thread waiting here.
        if (n <= 0) break;
        buffer.append(buf, size_t(n));
        // One read may hold several commands or part of one; an unfinished tail stays in `buffer`
        // for the next read.
        for (size_t fim; (fim = buffer.find(';')) != std::string::npos;) {
            std::string comando = buffer.substr(0, fim + 1);
            buffer.erase(0, fim + 1);
            {
                // Recorded before a reply is chosen, so commands left unanswered show up too. The
                // lock ends here and is not held during the sleeps and sends below.
                std::lock_guard t(mutex_);
                recebidos_.push_back(comando);
            }
            std::string verbo = comando.substr(0, comando.find(':'));
            std::string resposta;
            // The order sets priority: LOGIN escapes silence and busy, and these two win over the
            // generator, which wins over the fixed replies.
            if (verbo == "LOGIN") {
                if (loginsMudos > 0) {
                    --loginsMudos;
                    continue;
                }
                // The whole text is compared, so a login with another tag or parameter order is
                // denied even with the right password.
                resposta = comando == "LOGIN:::CTAG::UN=" + usuario + ",PWD=" + senha + ";"
                               ? Completo()
                               : Negado("   EN=ENPS   ENDESC=Invalid user name or password\r\n");
            } else if (silencio) {
                if (alarmeAntes) ::send(fd, Alarme().data(), Alarme().size(), MSG_NOSIGNAL);  // alarms still come
                continue;
            } else if (ocupado != 0) {
                if (ocupado > 0) --ocupado;
                resposta = Ocupado();
            } else if (auto g = gerador ? gerador(comando) : std::nullopt) {
                resposta = *g;
            } else if (auto r = respostas.find(verbo); r != respostas.end()) {
                resposta = r->second;
            } else {
                resposta = Completo();
            }
            if (!verboLento.empty() && verbo == verboLento)
                std::this_thread::sleep_for(std::chrono::milliseconds(atrasoMs.load()));
            if (int atraso = atrasoComandosMs.load(); atraso > 0 && verbo != "LOGIN")
                std::this_thread::sleep_for(std::chrono::milliseconds(atraso));
            std::string ctag = comando;
            // Drops three fields to reach the tag: "LST-ONU::OLTID=1:55::;" becomes "55::;", and
            // the cut below leaves "55".
            for (int campo = 0; campo < 3 && ctag.find(':') != std::string::npos; ++campo) ctag.erase(0, ctag.find(':') + 1);
            ctag = ctag.substr(0, ctag.find_first_of(":;"));
            if (confirmaIP && verbo != "LOGIN") {
                std::string ip = "\r\nIP " + ctag + "\r\n<";
                ::send(fd, ip.data(), ip.size(), MSG_NOSIGNAL);
                // The pause lets the prompt reach the client apart from the reply.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (alarmeAntes) {
                std::string a = Alarme();
                ::send(fd, a.data(), a.size(), MSG_NOSIGNAL);
            }
            resposta += aposResposta;
            // Only the reply and its suffix lose their CRs; the prompt and alarm have already gone
            // out.
            if (soLF)
                for (size_t p; (p = resposta.find("\r\n")) != std::string::npos;) resposta.erase(p, 1);
            int partes = std::max(1, pedacos.load());
            // Rounded up so there are never more pieces than asked: 100 bytes in 3 go as 34, 34
            // and 32.
            size_t tamanho = (resposta.size() + size_t(partes) - 1) / size_t(partes);
            for (size_t p = 0; p < resposta.size(); p += tamanho) {
                ::send(fd, resposta.data() + p, std::min(tamanho, resposta.size() - p), MSG_NOSIGNAL);
                if (partes > 1) std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
        }
    }
}

}  // namespace orvalis::sim
