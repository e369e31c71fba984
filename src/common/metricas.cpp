/*
 * Keeps a process's counters, gauges and histograms and serves them as text to a scraper over
 * HTTP. Code registers families in a Registro, asks a family for the series of its label values
 * and updates that series. Registro::Expor goes the other way: it runs its parts in order of
 * registration, and they write through an Escritor, which checks names and escapes text.
 * ServidorMetricas answers one connection at a time on its own thread, with the text of the
 * function it was given. Registry and families guard their lists with mutexes, while histogram
 * observations use atomics alone.
 */
#include "common/metricas.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <strings.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace orvalis::metricas {

namespace {

// Plain ASCII ranges, so the process locale cannot widen what a name may hold, as it could with
// isalpha.
bool Letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool Digito(char c) { return c >= '0' && c <= '9'; }

void ExigirNome(std::string_view nome) {
    if (!NomeMetricaValido(nome)) throw std::logic_error("nome de métrica inválido: " + std::string(nome));
}

// HELP text: backslash and line feed escaped.
std::string EscaparAjuda(std::string_view s) {
    std::string r;
    for (char c : s) {
        if (c == '\\') r += "\\\\";
        else if (c == '\n') r += "\\n";
        else r += c;
    }
    return r;
}

}  // namespace

// A colon is accepted anywhere in a metric name, even first; a digit is accepted anywhere but
// first.
bool NomeMetricaValido(std::string_view nome) {
    if (nome.empty() || !(Letra(nome[0]) || nome[0] == ':')) return false;
    return std::all_of(nome.begin(), nome.end(), [](char c) { return Letra(c) || Digito(c) || c == ':'; });
}

// Stricter than a metric name: no colon, and no leading "__", which the text format reserves for
// internal labels.
bool NomeRotuloValido(std::string_view nome) {
    if (nome.empty() || !Letra(nome[0]) || nome.substr(0, 2) == "__") return false;
    return std::all_of(nome.begin(), nome.end(), [](char c) { return Letra(c) || Digito(c); });
}

// The value ends up between double quotes, so the quote is escaped here though EscaparAjuda leaves
// it alone: a"b becomes a\"b.
std::string EscaparRotulo(std::string_view valor) {
    std::string r;
    r.reserve(valor.size());
    for (char c : valor) {
        if (c == '\\') r += "\\\\";
        else if (c == '"') r += "\\\"";
        else if (c == '\n') r += "\\n";
        else r += c;
    }
    return r;
}

std::string FormatarValor(double v) {
    // These are the spellings the text format expects; to_chars would write "nan" and "inf".
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    // counts and whole numbers of bytes exactly, without an exponent
    if (v == std::floor(v) && std::fabs(v) < 9.007199254740992e15) return std::to_string(static_cast<long long>(v));
    // Without a format, to_chars gives the shortest text that reads back as the same double, such
    // as 0.25, which fits well within the buffer.
    char texto[64];
    auto [fim, ec] = std::to_chars(texto, texto + sizeof texto, v);
    return std::string(texto, fim);
}

// Writes the two header lines of a family, so it must come before the family's samples. Name and
// type are checked before anything is appended.
void Escritor::Familia(std::string_view nome, std::string_view tipo, std::string_view ajuda) {
    ExigirNome(nome);
    if (tipo != "counter" && tipo != "gauge" && tipo != "histogram" && tipo != "untyped")
        throw std::logic_error("tipo de métrica inválido: " + std::string(tipo));
    texto_ += "# HELP ";
    texto_ += nome;
    texto_ += ' ';
    texto_ += EscaparAjuda(ajuda);
    texto_ += "\n# TYPE ";
    texto_ += nome;
    texto_ += ' ';
    texto_ += tipo;
    texto_ += '\n';
}

// Labels keep the order of the list: rota "/a" with value 3 gives name{rota="/a"} 3. With no
// labels the braces are left out.
void Escritor::Amostra(std::string_view nome, const Rotulos& rotulos, double valor) {
    ExigirNome(nome);
    texto_ += nome;
    if (!rotulos.empty()) {
        texto_ += '{';
        bool primeiro = true;
        for (const auto& [n, v] : rotulos) {
            if (!NomeRotuloValido(n)) throw std::logic_error("nome de rótulo inválido: " + n);
            if (!primeiro) texto_ += ',';
            primeiro = false;
            texto_ += n;
            texto_ += "=\"";
            texto_ += EscaparRotulo(v);
            texto_ += '"';
        }
        texto_ += '}';
    }
    texto_ += ' ';
    texto_ += FormatarValor(valor);
    texto_ += '\n';
}

// Takes separate counts per bucket and writes them cumulative, as the format wants. Limits 0.1 and
// 1 with buckets 2, 3 and 1 give le="0.1" 2, le="1" 5, le="+Inf" 6 and a _count of 6.
void Escritor::Histograma(std::string_view nome, const Rotulos& rotulos, const std::vector<double>& limites,
                          const std::vector<uint64_t>& baldes, double soma) {
    const std::string base(nome);
    Rotulos r = rotulos;
    // The "le" label stays last, and only its value is replaced on each turn.
    r.emplace_back("le", "");
    uint64_t acumulado = 0;
    // One turn more than there are limits, for the +Inf bucket. A bucket absent from baldes counts
    // as zero.
    for (size_t i = 0; i <= limites.size(); ++i) {
        acumulado += i < baldes.size() ? baldes[i] : 0;
        r.back().second = i < limites.size() ? FormatarValor(limites[i]) : "+Inf";
        Amostra(base + "_bucket", r, double(acumulado));
    }
    Amostra(base + "_sum", rotulos, soma);
    Amostra(base + "_count", rotulos, double(acumulado));
}

// The extra bucket takes the values above the last limit.
Histograma::Histograma(const std::vector<double>& limites)
    : limites_(limites), baldes_(std::make_unique<std::atomic<uint64_t>[]>(limites.size() + 1)) {}

void Histograma::Observar(double v) {
    // the bounds are few (a dozen): a linear search beats a binary one here
    size_t i = 0;
    while (i < limites_.size() && v > limites_[i]) ++i;
    // Limits are inclusive: with 0.1 and 1, the value 0.1 goes to bucket 0 and 1.5 to bucket 2.
    // Bucket and sum are two separate additions, so a scrape between them can see one without the
    // other; _count is derived from the buckets and agrees with them.
    baldes_[i].fetch_add(1, std::memory_order_relaxed);
    soma_.fetch_add(v, std::memory_order_relaxed);
}

std::vector<uint64_t> Histograma::Baldes() const {
    std::vector<uint64_t> r(limites_.size() + 1);
    for (size_t i = 0; i < r.size(); ++i) r[i] = baldes_[i].load(std::memory_order_relaxed);
    return r;
}

template <class Serie>
Familia<Serie>::Familia(std::string nome, std::string ajuda, std::vector<std::string> rotulos, std::vector<double> limites)
    : nome_(std::move(nome)), ajuda_(std::move(ajuda)), rotulos_(std::move(rotulos)), limites_(std::move(limites)) {
    ExigirNome(nome_);
    // Histogram buckets add a label "le" of their own, and the format keeps "quantile" for
    // summaries, so a family may use neither.
    for (const auto& r : rotulos_)
        if (!NomeRotuloValido(r) || r == "le" || r == "quantile") throw std::logic_error("nome de rótulo inválido: " + r);
    // Limits must rise strictly: Observar stops at the first one that holds the value, and a
    // repeated limit would write the same series twice.
    if (!std::is_sorted(limites_.begin(), limites_.end()) ||
        std::adjacent_find(limites_.begin(), limites_.end()) != limites_.end())
        throw std::logic_error("limites de histograma fora de ordem: " + nome_);
}

// Finds or creates the series of these label values, given in the order of the label names. A
// series is a separate heap object, so the reference stays good while others are added, and a
// caller may keep it to avoid the lock and the lookup.
template <class Serie>
Serie& Familia<Serie>::Com(const std::vector<std::string>& valores) {
    // Escrever pairs names and values by index and relies on this check.
    if (valores.size() != rotulos_.size()) throw std::logic_error("rótulos não conferem: " + nome_);
    std::lock_guard t(mutex_);
    auto& s = series_[valores];
    if (!s) {
        if constexpr (std::is_same_v<Serie, Histograma>) s = std::make_unique<Serie>(limites_);
        else s = std::make_unique<Serie>();
    }
    return *s;
}

template <class Serie>
void Familia<Serie>::Escrever(Escritor& e) const {
    const char* tipo = std::is_same_v<Serie, Contador> ? "counter" : std::is_same_v<Serie, Medidor> ? "gauge" : "histogram";
    e.Familia(nome_, tipo, ajuda_);
    // Holds back Com while the series are walked; observations on existing histograms take no lock
    // and go on.
    std::lock_guard t(mutex_);
    for (const auto& [valores, serie] : series_) {
        Rotulos r;
        for (size_t i = 0; i < rotulos_.size(); ++i) r.emplace_back(rotulos_[i], valores[i]);
        if constexpr (std::is_same_v<Serie, Histograma>) e.Histograma(nome_, r, limites_, serie->Baldes(), serie->Soma());
        else e.Amostra(nome_, r, double(serie->Valor()));
    }
}

// The template bodies are in this source, so other sources can link only against these three
// instantiations.
template class Familia<Contador>;
template class Familia<Medidor>;
template class Familia<Histograma>;

Familia<Contador>& Registro::Contadores(std::string nome, std::string ajuda, std::vector<std::string> rotulos) {
    // Built before the lock is taken: an invalid name raises with the registry unchanged.
    auto f = std::make_unique<Familia<Contador>>(std::move(nome), std::move(ajuda), std::move(rotulos));
    std::lock_guard t(mutex_);
    contadores_.push_back(std::move(f));
    // The part captures the family's own address, which stays the same when contadores_ grows and
    // moves its pointers.
    partes_.push_back([f = contadores_.back().get()](Escritor& e) { f->Escrever(e); });
    return *contadores_.back();
}

// Works as Contadores does, with its own list for ownership and the shared partes_ for output
// order.
Familia<Medidor>& Registro::Medidores(std::string nome, std::string ajuda, std::vector<std::string> rotulos) {
    auto f = std::make_unique<Familia<Medidor>>(std::move(nome), std::move(ajuda), std::move(rotulos));
    std::lock_guard t(mutex_);
    medidores_.push_back(std::move(f));
    partes_.push_back([f = medidores_.back().get()](Escritor& e) { f->Escrever(e); });
    return *medidores_.back();
}

// Limits out of order raise from the family's constructor, before anything is registered.
Familia<Histograma>& Registro::Histogramas(std::string nome, std::string ajuda, std::vector<std::string> rotulos,
                                           std::vector<double> limites) {
    auto f = std::make_unique<Familia<Histograma>>(std::move(nome), std::move(ajuda), std::move(rotulos), std::move(limites));
    std::lock_guard t(mutex_);
    histogramas_.push_back(std::move(f));
    partes_.push_back([f = histogramas_.back().get()](Escritor& e) { f->Escrever(e); });
    return *histogramas_.back();
}

// The function runs at each exposure with mutex_ held, so it must not register anything in the
// same registry: that would need the held lock and change the list being walked.
void Registro::Coleta(std::function<void(Escritor&)> coleta) {
    std::lock_guard t(mutex_);
    partes_.push_back(std::move(coleta));
}

std::string Registro::Expor() const {
    Escritor e;
    std::lock_guard t(mutex_);
    for (const auto& parte : partes_) parte(e);
    return std::move(e.Texto());
}

namespace {

// Fields of /proc/self/stat after the command name (which may hold spaces and parentheses).
std::vector<std::string> CamposStat() {
    std::ifstream f("/proc/self/stat");
    std::string linha;
    std::getline(f, linha);
    std::vector<std::string> campos;
    // The last ')' ends the command name whatever it holds: "12 (a) b) S 1" leaves "S 1".
    size_t p = linha.rfind(')');
    if (p == std::string::npos) return campos;
    std::istringstream resto(linha.substr(p + 1));
    for (std::string c; resto >> c;) campos.push_back(c);
    return campos;  // campos[0] is field 3 (state)
}

double Numero(const std::vector<std::string>& campos, size_t campo) {  // campo: 1-based field of proc(5)
    // Field 14 is campos[11], since the first two fields were dropped. A field that is not there
    // reads as 0.
    size_t i = campo - 3;
    return i < campos.size() ? std::strtod(campos[i].c_str(), nullptr) : 0;
}

double InicioDoSistema() {  // boot time, seconds since the epoch
    std::ifstream f("/proc/stat");
    for (std::string chave; f >> chave;) {
        if (chave == "btime") {
            double v = 0;
            f >> v;
            return v;
        }
        // Only the first word of a line is compared; the rest is skipped so that the next read
        // starts on a new line.
        f.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

}  // namespace

void MetricasProcesso(Registro& registro) {
    // Clock rate, page size and start time do not change while the process runs, so they are read
    // once and copied into the function, which outlives this call. The other figures are read
    // again at each exposure.
    const double porSegundo = double(::sysconf(_SC_CLK_TCK));
    const double pagina = double(::sysconf(_SC_PAGESIZE));
    // start time: boot time plus the process's start in clock ticks after it
    const double inicio = InicioDoSistema() + Numero(CamposStat(), 22) / porSegundo;
    registro.Coleta([=](Escritor& e) {
        auto campos = CamposStat();
        e.Familia("process_cpu_seconds_total", "counter", "Total user and system CPU time spent in seconds.");
        // User and system time, both in clock ticks.
        e.Amostra("process_cpu_seconds_total", {}, (Numero(campos, 14) + Numero(campos, 15)) / porSegundo);
        e.Familia("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
        // Resident size is counted in pages, while the virtual size in field 23 is already in
        // bytes.
        e.Amostra("process_resident_memory_bytes", {}, Numero(campos, 24) * pagina);
        e.Familia("process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.");
        e.Amostra("process_virtual_memory_bytes", {}, Numero(campos, 23));
        e.Familia("process_threads", "gauge", "Number of OS threads in the process.");
        e.Amostra("process_threads", {}, Numero(campos, 20));
        std::error_code ec;
        size_t abertos = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec))
            ++abertos;
        e.Familia("process_open_fds", "gauge", "Number of open file descriptors.");
        e.Amostra("process_open_fds", {}, double(abertos > 0 ? abertos - 1 : 0));  // less the directory's own
        rlimit limite{};
        ::getrlimit(RLIMIT_NOFILE, &limite);
        e.Familia("process_max_fds", "gauge", "Maximum number of open file descriptors.");
        // The soft limit, the one at which opening a descriptor starts to fail.
        e.Amostra("process_max_fds", {}, double(limite.rlim_cur));
        e.Familia("process_start_time_seconds", "gauge", "Start time of the process since unix epoch in seconds.");
        e.Amostra("process_start_time_seconds", {}, inicio);
    });
}

// The information is in the labels; the constant value lets a query join them to other series.
void InfoBuild(Registro& registro, const std::string& programa, const std::string& versao) {
    registro.Medidores("orvalis_build_info", "Versão e programa em execução (valor sempre 1).", {"programa", "versao"})
        .Com({programa, versao})
        .Definir(1);
}

// A loopback address needs no token. Other addresses need a configured token and a header of
// exactly "Bearer " followed by it.
bool AcessoPermitido(std::string_view ip, std::string_view autorizacao, std::string_view token) {
    const bool loopback = ip == "::1" || ip.substr(0, 4) == "127." || ip.substr(0, 11) == "::ffff:127.";
    if (loopback) return true;
    // With no token set, "Bearer " followed by nothing would otherwise compare equal.
    if (token.empty()) return false;
    constexpr std::string_view kPrefixo = "Bearer ";
    if (autorizacao.size() < kPrefixo.size() || autorizacao.substr(0, kPrefixo.size()) != kPrefixo) return false;
    std::string_view dado = autorizacao.substr(kPrefixo.size());
    // constant time over the token's length: how far a guess matches never shows in the time
    unsigned char diferenca = dado.size() == token.size() ? 0 : 1;
    // Differences gather in one byte with no early exit. A header value that is too short is
    // compared against zeros, and one that is too long already differs by its size.
    for (size_t i = 0; i < token.size(); ++i)
        diferenca |= static_cast<unsigned char>(token[i] ^ (i < dado.size() ? dado[i] : 0));
    return diferenca == 0;
}

// --- the collector's listener ---

ServidorMetricas::ServidorMetricas(const std::string& endereco, unsigned short porta, std::string token,
                                   std::function<std::string()> expor)
    : token_(std::move(token)), expor_(std::move(expor)) {
    escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (escuta_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    int um = 1;
    ::setsockopt(escuta_, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    // An empty address listens on every IPv4 interface.
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!endereco.empty() && ::inet_pton(AF_INET, endereco.c_str(), &a.sin_addr) != 1) {
        ::close(escuta_);
        throw std::runtime_error("endereço inválido: " + endereco);
    }
    if (::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(escuta_, 16) != 0) {
        // The error text is taken before close, which may change errno.
        std::string erro = std::strerror(errno);
        ::close(escuta_);
        throw std::runtime_error("porta " + std::to_string(porta) + ": " + erro);
    }
    // Port 0 lets the system choose one, so the port really bound is read back into porta_.
    socklen_t n = sizeof a;
    ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n);
    porta_ = ntohs(a.sin_port);
    // The pipe wakes the thread out of a poll that has no timeout.
    if (::pipe2(parar_, O_CLOEXEC) != 0) {
        ::close(escuta_);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    // Started last: Laco uses escuta_ and parar_, and a failure above must not leave a thread
    // running on an object that was never built.
    thread_ = std::make_unique<std::thread>([this] { Laco(); });
}

// The order matters: the byte wakes Laco, join waits for it to finish the connection in hand, and
// only then are the descriptors closed. Closed earlier, their numbers could be reused while the
// thread still polls them.
ServidorMetricas::~ServidorMetricas() {
    char b = 1;
    (void)!::write(parar_[1], &b, 1);
    if (thread_ && thread_->joinable()) thread_->join();
    ::close(escuta_);
    ::close(parar_[0]);
    ::close(parar_[1]);
}

void ServidorMetricas::Laco() {
    for (;;) {
        // Waits on the listener and the stop pipe together. The pipe is looked at first, so a stop
        // wins over a waiting connection.
        pollfd fds[2] = {{escuta_, POLLIN, 0}, {parar_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        sockaddr_in de{};
        socklen_t n = sizeof de;
        int cliente = ::accept4(escuta_, reinterpret_cast<sockaddr*>(&de), &n, SOCK_CLOEXEC);
        if (cliente < 0) {
            // out of descriptors: the connection stays in the backlog; wait instead of spinning
            if (errno == EMFILE || errno == ENFILE) ::poll(nullptr, 0, 200);
            continue;
        }
        char ip[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &de.sin_addr, ip, sizeof ip);
        // Answered on this same thread, so the next connection waits in the backlog; the client's
        // descriptor is closed here, whichever way Atender returns.
        Atender(cliente, ip);
        ::close(cliente);
    }
}

void ServidorMetricas::Atender(int cliente, const std::string& ip) {
    // One request per connection; its header must arrive within two seconds (a scraper sends it
    // at once), so a silent client holds the listener that long at most.
    std::string pedido;
    // One deadline for the whole header: bytes that trickle in do not extend it.
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (pedido.find("\r\n\r\n") == std::string::npos && pedido.size() < 16384) {
        int resta = int(std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now()).count());
        pollfd p{cliente, POLLIN, 0};
        // A negative timeout would make poll wait forever, so resta is checked first. Returning
        // here closes the connection with no answer.
        if (resta <= 0 || ::poll(&p, 1, resta) <= 0) return;
        char buffer[4096];
        ssize_t lidos = ::recv(cliente, buffer, sizeof buffer, 0);
        if (lidos <= 0) return;
        pedido.append(buffer, size_t(lidos));
    }
    auto responder = [&](int status, const char* razao, const std::string& tipo, const std::string& corpo) {
        std::string r = "HTTP/1.1 " + std::to_string(status) + " " + razao + "\r\nContent-Type: " + tipo +
                        "\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\nConnection: close\r\n\r\n" + corpo;
        for (size_t enviados = 0; enviados < r.size();) {
            pollfd p{cliente, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0) return;
            // send may take only part of the answer, hence the loop. MSG_NOSIGNAL turns a
            // connection closed by the other side into an error instead of a SIGPIPE that would
            // end the process.
            ssize_t n = ::send(cliente, r.data() + enviados, r.size() - enviados, MSG_NOSIGNAL);
            if (n <= 0) return;
            enviados += size_t(n);
        }
    };
    const size_t fimLinha = pedido.find("\r\n");
    std::istringstream linha(pedido.substr(0, fimLinha));
    std::string metodo, alvo;
    linha >> metodo >> alvo;
    // The query is dropped: "/metrics?x=1" is served as "/metrics".
    alvo = alvo.substr(0, alvo.find('?'));
    std::string autorizacao;
    // p stands on the line break before a header line, so the line's text starts at p + 2 and ends
    // at the next break, which becomes the new p.
    for (size_t p = fimLinha; p != std::string::npos && p + 2 < pedido.size();) {
        size_t proxima = pedido.find("\r\n", p + 2);
        std::string_view cab(pedido.data() + p + 2, (proxima == std::string::npos ? pedido.size() : proxima) - p - 2);
        // Header names are compared without regard to case; 14 is the length of the name with its
        // colon.
        if (cab.size() > 14 && strncasecmp(cab.data(), "authorization:", 14) == 0) {
            cab.remove_prefix(14);
            while (!cab.empty() && cab.front() == ' ') cab.remove_prefix(1);
            autorizacao = std::string(cab);
        }
        p = proxima;
    }
    const std::string json = "application/json; charset=utf-8";
    if (metodo != "GET") return responder(405, "Method Not Allowed", json, "{\"error\":\"use GET\"}");
    // Answered before the token check, so a health probe needs no credentials.
    if (alvo == "/health") return responder(200, "OK", json, "{\"status\":\"ok\"}");
    if (alvo != "/metrics") return responder(404, "Not Found", json, "{\"error\":\"não encontrado\"}");
    if (!AcessoPermitido(ip, autorizacao, token_)) return responder(401, "Unauthorized", json, "{\"error\":\"Acesso negado!\"}");
    // The text is built only for a request that has passed every check above.
    responder(200, "OK", kTipoConteudo, expor_());
}

}  // namespace orvalis::metricas
