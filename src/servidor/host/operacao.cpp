/*
 * Measures the calls the server answers and serves its health, readiness and metrics paths. Medir
 * wraps a call's responder so that the answer itself triggers the counting in Contar, while
 * ExecutarExterna times the calls that reach equipment or management databases. Atender answers
 * /health and /metrics at once but queues /ready for the LacoProntidao thread, which runs Sondar
 * on a second thread so that a stuck database cannot hold up the reply. The queue, the probe's
 * result and the stop flag share mutex_. SaudeLocal is the client side: it asks a running server
 * for /health over a plain socket.
 */
#include "servidor/host/operacao.hpp"

#include "common/log.hpp"
#include "common/texto.hpp"
#include "drivers/comum/chamada_externa.hpp"
#include "servidor/rpc/pool_trabalho.hpp"
#include "servidor/rpc/tentativas_login.hpp"

#include <boost/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace orvalis {

namespace {

using Relogio = std::chrono::steady_clock;

// Seconds, from a millisecond to a minute: where a quick call, a database call and a slow device
// call each fall.
const std::vector<double> kLimitesChamada{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60};

Resposta Json(int status, boost::json::object corpo) {
    Resposta r;
    r.status = status;
    r.corpo = boost::json::serialize(corpo);
    return r;
}

// The method named in /datasnap/rest/TMetodosFH/<Metodo>[/…][?…], or empty.
std::string NomeDoMetodo(std::string_view alvo) {
    constexpr std::string_view kPrefixo = "/datasnap/rest/TMetodosFH/";
    if (alvo.size() <= kPrefixo.size() || !IgualSemCaixa(alvo.substr(0, kPrefixo.size()), kPrefixo)) return {};
    alvo.remove_prefix(kPrefixo.size());
    // "/datasnap/rest/TMetodosFH/Abc/1?x=2" gives "Abc"; with no "/" or "?" the rest of the target
    // is the name. Decoding comes after the cut, so an encoded %2F does not end the name.
    std::string_view nome = alvo.substr(0, alvo.find_first_of("/?"));
    return nome.find('%') == std::string_view::npos ? std::string(nome) : DecodificarUrl(nome);
}

// Whether a method's answer says it failed: an error status, a non-empty "Erro" output, or a
// false (or missing) result where the method answers one.
bool Falhou(const Metodo& m, const Resposta& r) {
    if (r.status != 200) return true;
    boost::json::error_code ec;
    boost::json::value v = boost::json::parse(r.corpo, ec);
    if (ec || !v.is_object() || !v.as_object().contains("result")) return true;
    const auto& resultado = v.at("result");
    if (!resultado.is_array()) return true;
    const auto& saidas = resultado.as_array();
    // i counts output parameters only, because result lists those in declaration order without the
    // inputs. With parameters (input, output A, output Erro), Erro is saidas[1].
    size_t i = 0;
    for (const ParamInfo& p : m.parametros) {
        if (p.direcao != Direcao::Saida) continue;
        if (p.nome == "Erro" && i < saidas.size() && saidas[i].is_string() && !saidas[i].as_string().empty()) return true;
        ++i;
    }
    if (m.resultado && !saidas.empty()) {
        // The method's own return value is read from the end of the array, after the output
        // parameters.
        const auto& retorno = saidas.back();
        if ((retorno.is_bool() && !retorno.as_bool()) || retorno.is_null()) return true;
    }
    return false;
}

}  // namespace

OperacaoServidor::OperacaoServidor(const Registro& metodos, bool ativa, std::string token)
    : ativa_(ativa), token_(std::move(token)), metodos_(metodos) {
    chamadas_ = &registro_.Contadores("orvalis_chamadas_total", "Chamadas RPC atendidas, por método e status HTTP.", {"metodo", "status"});
    duracao_ = &registro_.Histogramas("orvalis_chamada_duracao_seconds", "Tempo de uma chamada RPC até a resposta, por método.",
                                      {"metodo"}, kLimitesChamada);
    // a name the registry does not know is the caller's text: one fixed label for all of them
    // (desconhecido_); the registry's names are the only other values
    for (const Metodo& m : metodos.Metodos())
        porMetodo_.emplace(std::piecewise_construct, std::forward_as_tuple(&m), std::forward_as_tuple(m.nome));
    registro_.Coleta([this](metricas::Escritor& e) {
        e.Familia("orvalis_chamadas_em_curso", "gauge", "Chamadas RPC recebidas e ainda não respondidas.");
        e.Amostra("orvalis_chamadas_em_curso", {}, double(emCurso_.load()));
    });
    recusas_ = &registro_.Contadores("orvalis_recusas_total",
                                     "Chamadas recusadas: 429 (limite por usuário), 503 (fila cheia ou servidor ocupado), "
                                     "413 (corpo grande demais).",
                                     {"motivo"});
    // These three series are looked up once here, so counting a refusal later is a plain increment
    // through the pointer.
    recusas429_ = &recusas_->Com({"429"});
    recusas503_ = &recusas_->Com({"503"});
    recusas413_ = &recusas_->Com({"413"});
    externas_ = &registro_.Contadores("orvalis_dispositivo_chamadas_total",
                                      "Chamadas a equipamentos por tipo (cli, tl1, roteador), id da OLT ou do roteador e resultado "
                                      "(concluida, recusada, tempo_esgotado, conexao_falhou).",
                                      {"tipo", "id", "resultado"});
    duracaoExternas_ = &registro_.Histogramas("orvalis_dispositivo_duracao_seconds",
                                              "Tempo de uma chamada a equipamento, por tipo e id.", {"tipo", "id"}, kLimitesChamada);
    gerencia_ = &registro_.Contadores("orvalis_banco_gerencia_chamadas_total",
                                      "Chamadas aos bancos de gerência (ANM2000, UNM2000) por servidor e resultado (concluida, falhou).",
                                      {"servidor", "resultado"});
    // The callback reads fontes_ each time it runs, so a source handed over later by DefinirFontes
    // shows up from then on; a source that is not set leaves its families out instead of reporting
    // zero.
    registro_.Coleta([this](metricas::Escritor& e) {
        if (fontes_.tentativas) {
            e.Familia("orvalis_login_recusas_total", "counter", "Tentativas de login recusadas pela espera após falhas repetidas.");
            e.Amostra("orvalis_login_recusas_total", {}, double(fontes_.tentativas->Recusadas()));
        }
        if (!fontes_.pools.empty()) {
            e.Familia("orvalis_pool_fila", "gauge", "Chamadas à espera de uma thread, por pool.");
            for (auto& [nome, p] : fontes_.pools) e.Amostra("orvalis_pool_fila", {{"pool", nome}}, double(p->Fila()));
            e.Familia("orvalis_pool_fila_capacidade", "gauge", "Chamadas à espera que o pool aceita; além disso, 503.");
            for (auto& [nome, p] : fontes_.pools) e.Amostra("orvalis_pool_fila_capacidade", {{"pool", nome}}, double(p->Capacidade()));
            e.Familia("orvalis_pool_ocupadas", "gauge", "Threads executando uma chamada, por pool.");
            for (auto& [nome, p] : fontes_.pools) e.Amostra("orvalis_pool_ocupadas", {{"pool", nome}}, double(p->Ocupadas()));
            e.Familia("orvalis_pool_threads", "gauge", "Threads do pool.");
            for (auto& [nome, p] : fontes_.pools) e.Amostra("orvalis_pool_threads", {{"pool", nome}}, double(p->Threads()));
        }
        if (fontes_.banco) {
            e.Familia("orvalis_banco_esperas_total", "counter", "Vezes que uma chamada esperou uma conexão livre do banco do sistema.");
            e.Amostra("orvalis_banco_esperas_total", {}, double(fontes_.banco->Esperas()));
            e.Familia("orvalis_banco_conexoes_em_uso", "gauge", "Conexões do banco do sistema emprestadas agora.");
            e.Amostra("orvalis_banco_conexoes_em_uso", {}, double(fontes_.banco->EmUso()));
            e.Familia("orvalis_banco_conexoes", "gauge", "Conexões do pool do banco do sistema.");
            e.Amostra("orvalis_banco_conexoes", {}, double(fontes_.banco->Tamanho()));
        }
        auto medidor = [&](const char* nome, const char* ajuda, const std::function<size_t()>& f) {
            // Calling an empty std::function would throw, so a source that was not given is
            // skipped.
            if (!f) return;
            e.Familia(nome, "gauge", ajuda);
            e.Amostra(nome, {}, double(f()));
        };
        medidor("orvalis_sessoes", "Sessões de cliente (dssession) abertas.", fontes_.sessoes);
        medidor("orvalis_callback_ouvintes", "Ouvintes de callback (WebSocket) conectados.", fontes_.ouvintes);
        medidor("orvalis_callback_canais", "Canais de callback em execução.", fontes_.canais);
    });
    metricas::MetricasProcesso(registro_);
    metricas::InfoBuild(registro_, "servidor", ORVALIS_VERSAO);
    // Started last, when the families are registered. Until DefinirFontes supplies a database, a
    // readiness request is answered with "iniciando".
    lacoProntidao_ = std::thread([this] { LacoProntidao(); });
}

OperacaoServidor::~OperacaoServidor() {
    {
        std::lock_guard t(mutex_);
        parar_ = true;
    }
    cv_.notify_all();
    // The loop is joined first because it is the one that joins and reassigns sonda_; once it has
    // ended, this thread can join the last probe without competing for it. A probe still running
    // is waited for.
    if (lacoProntidao_.joinable()) lacoProntidao_.join();
    if (sonda_.joinable()) sonda_.join();
}

void OperacaoServidor::DefinirFontes(FontesOperacao fontes) { fontes_ = std::move(fontes); }

void OperacaoServidor::Contar(const SeriesMetodo& s, int status, double segundos) {
    // Com() answers the same series every time: two threads racing here store the same pointer
    metricas::Histograma* h = s.duracao.load(std::memory_order_acquire);
    // The assignment inside store() also sets h for the line below. Release here pairs with the
    // acquire load above, so a thread that sees the pointer also sees the finished histogram.
    if (!h) s.duracao.store(h = &duracao_->Com({s.nome}), std::memory_order_release);
    h->Observar(segundos);
    if (status == 200) {
        metricas::Contador* c = s.ok.load(std::memory_order_acquire);
        if (!c) s.ok.store(c = &chamadas_->Com({s.nome, "200"}), std::memory_order_release);
        c->Somar();
    } else {
        // the other statuses are the server's own few; a refusal storm takes the family's lock
        chamadas_->Com({s.nome, std::to_string(status)}).Somar();
    }
    // These two statuses count twice on purpose of the two families: once under the method and
    // once by reason. 413 comes in through Recusa413 instead.
    if (status == 429) recusas429_->Somar();
    else if (status == 503) recusas503_->Somar();
}

std::function<void(Resposta&&)> OperacaoServidor::Medir(const Requisicao& req, std::function<void(Resposta&&)> responder) {
    if (!ativa_) return responder;
    // A target without a known method name falls back to desconhecido_, so s always points at a
    // series set. The pointer is kept in the returned responder, which means porMetodo_ must not
    // lose entries and this object must outlive the responder.
    const Metodo* m = metodos_.Achar(NomeDoMetodo(req.alvo));
    auto it = m ? porMetodo_.find(m) : porMetodo_.end();
    const SeriesMetodo* s = it == porMetodo_.end() ? &desconhecido_ : &it->second;
    // In flight until answered: every handed-over call's responder is called exactly once (a
    // call the stop answered first still calls it; its answer is then dropped by the listener).
    emCurso_.fetch_add(1, std::memory_order_relaxed);
    return [this, s, inicio = Relogio::now(), responder = std::move(responder)](Resposta&& r) {
        // The status is read before r is moved into the real responder. The time runs from the
        // call to Medir, so any wait in a queue before execution is included.
        Contar(*s, r.status, std::chrono::duration<double>(Relogio::now() - inicio).count());
        emCurso_.fetch_sub(1, std::memory_order_relaxed);
        responder(std::move(r));
    };
}

void OperacaoServidor::Recusa413() {
    if (ativa_) recusas413_->Somar();
}

// Runs the method and, if it reached something external, counts the outcome by type and id. An
// exception from executar passes straight through and nothing is counted.
Resposta OperacaoServidor::ExecutarExterna(const Metodo& metodo, const std::function<Resposta()>& executar) {
    if (!ativa_) return executar();
    ChamadaExterna chamada;
    const auto inicio = Relogio::now();
    Resposta r;
    {
        // The block ends the life of registro before chamada is read below.
        RegistroChamadaExterna registro(chamada);
        r = executar();
    }
    if (!chamada.tipo) return r;  // nothing reached (refused before, or a test with free credentials)
    const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
    const bool falhou = Falhou(metodo, r);
    const std::string id = std::to_string(chamada.id);
    if (std::string_view(chamada.tipo) == "gerencia") {
        // Management databases have two outcomes and no duration series, so this branch returns
        // before the equipment families.
        gerencia_->Com({id, falhou ? "falhou" : "concluida"}).Somar();
        return r;
    }
    // The first match wins: success ignores both flags, and a failed call with both conexaoFalhou
    // and tempoEsgotado set counts as "conexao_falhou". A failure with neither flag is "recusada".
    const char* resultado = !falhou                 ? "concluida"
                            : chamada.conexaoFalhou ? "conexao_falhou"
                            : chamada.tempoEsgotado ? "tempo_esgotado"
                                                    : "recusada";
    externas_->Com({chamada.tipo, id, resultado}).Somar();
    duracaoExternas_->Com({chamada.tipo, id}).Observar(segundos);
    return r;
}

// True means the request was taken; false leaves responder untouched for the caller to go on with.
// After true the caller must not use responder again, as /ready moves it away. The path is
// compared without its query, so "/health?x=1" is still "/health".
bool OperacaoServidor::Atender(const Requisicao& req, std::function<void(Resposta&&)>& responder) {
    std::string_view caminho = std::string_view(req.alvo).substr(0, req.alvo.find('?'));
    if (caminho == "/health") {
        responder(Json(200, {{"status", "ok"}}));
        return true;
    }
    if (caminho == "/ready") {
        Pronto(std::move(responder));
        return true;
    }
    if (caminho != "/metrics" || !ativa_) return false;
    if (!metricas::AcessoPermitido(req.ip, req.Cabecalho("Authorization"), token_)) {
        responder(Json(401, {{"error", "Acesso negado!"}}));
        return true;
    }
    Resposta r;
    r.tipo = metricas::kTipoConteudo;
    r.corpo = registro_.Expor();
    responder(std::move(r));
    return true;
}

void OperacaoServidor::Pronto(std::function<void(Resposta&&)> responder) {
    {
        std::lock_guard t(mutex_);
        // Only queued here: LacoProntidao answers later on its own thread, so the caller does not
        // wait for the database.
        prontidao_.push_back(std::move(responder));
    }
    cv_.notify_all();
}

// Runs on the probe thread without holding mutex_, since taking a connection or querying may
// block. The pair is the verdict and, when it is false, the reason shown to the client.
std::pair<bool, std::string> OperacaoServidor::Sondar() {
    if (!fontes_.banco) return {false, "iniciando"};
    try {
        auto s = fontes_.banco->ObterLeituraAte(std::chrono::seconds(1));
        if (!s) return {false, "nenhuma conexão do banco de dados livre em 1 s"};
        Consultar(**s, "select 1 from rdb$database");
    } catch (const std::exception& e) {
        // The error's detail goes to the log, while the client gets a fixed sentence.
        SalvarLog("Erro [ready]: " + MensagemSemValores(e));
        return {false, "o banco de dados não responde"};
    }
    return {true, {}};
}

// Answers queued readiness requests one at a time, with at most one probe alive. If a probe
// outlasts its second, that request gets 503 and the next one waits on the same probe instead of
// starting another, so a hung database does not pile up threads.
void OperacaoServidor::LacoProntidao() {
    std::unique_lock t(mutex_);
    for (;;) {
        cv_.wait(t, [this] { return parar_ || !prontidao_.empty(); });
        if (parar_) break;
        auto responder = std::move(prontidao_.front());
        prontidao_.pop_front();
        if (!sondando_) {
            // the last probe has ended (sondando_ false): its thread is joined at once
            if (sonda_.joinable()) sonda_.join();
            // Set while the mutex is held and before the thread exists, so the wait below cannot
            // mistake the new probe for a finished one. The probe can store its result because
            // that wait releases the mutex.
            sondando_ = true;
            sonda_ = std::thread([this] {
                auto r = Sondar();
                std::lock_guard t(mutex_);
                sondagem_ = std::move(r);
                sondando_ = false;
                cv_.notify_all();
            });
        }
        // The wait also ends on a stop, hence the second test of sondando_: sondagem_ is used only
        // when the probe has really finished, never as a leftover from an earlier one.
        bool respondeu = cv_.wait_for(t, std::chrono::seconds(1), [this] { return !sondando_ || parar_; }) && !sondando_;
        std::pair<bool, std::string> estado = respondeu ? sondagem_ : std::pair<bool, std::string>{false, "o banco de dados não respondeu em 1 s"};
        if (estado.first) {
            // every pool's queue full: a call of any kind would be refused
            bool todosCheios = !fontes_.pools.empty();
            // One queue with room is enough to stay ready: 10 of 10 and 3 of 10 still passes. With
            // no pools listed the check does not apply.
            for (auto& [nome, p] : fontes_.pools) todosCheios = todosCheios && p->Fila() >= p->Capacidade();
            if (todosCheios) estado = {false, "todas as filas de trabalho estão cheias"};
        }
        // Answered without the lock, so a slow responder does not block Pronto or the probe's end.
        t.unlock();
        boost::json::object corpo{{"pronto", estado.first}};
        if (!estado.first) corpo["motivo"] = estado.second;
        responder(Json(estado.first ? 200 : 503, std::move(corpo)));
        t.lock();
    }
    // the stop: whoever still waits is answered
    for (auto& r : prontidao_) r(Json(503, {{"pronto", false}, {"motivo", "servidor parando"}}));
    prontidao_.clear();
}

// True only if the server's status line says 200 within limite. The address must be numeric,
// because inet_pton resolves no host names; anything else returns false.
bool SaudeLocal(const std::string& endereco, unsigned short porta, std::chrono::milliseconds limite) {
    // an unspecified listening address is reached on loopback
    std::string destino = endereco.empty() || endereco == "0.0.0.0" || endereco == "::" ? "127.0.0.1" : endereco;
    sockaddr_storage a{};
    socklen_t tamanho = 0;
    if (auto* v4 = reinterpret_cast<sockaddr_in*>(&a); ::inet_pton(AF_INET, destino.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(porta);
        tamanho = sizeof(sockaddr_in);
    } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&a); ::inet_pton(AF_INET6, destino.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(porta);
        tamanho = sizeof(sockaddr_in6);
    } else {
        return false;
    }
    // Non-blocking, so connect returns at once with EINPROGRESS and the wait is bounded by poll.
    int fd = ::socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const auto fim = Relogio::now() + limite;
    auto esperar = [&](short evento) {
        // One deadline covers connecting and reading: with a limit of 2000 ms and 500 ms spent on
        // the connection, 1500 ms remain. Testing resta > 0 matters, as a negative timeout would
        // make poll wait forever.
        int resta = int(std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now()).count());
        pollfd p{fd, evento, 0};
        return resta > 0 && ::poll(&p, 1, resta) == 1;
    };
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), tamanho) == 0 || (errno == EINPROGRESS && esperar(POLLOUT))) {
        const std::string pedido = "GET /health HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
        // A refused connection also wakes poll and then shows up here as a failed send.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could
        // end the process.
        if (::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL) == ssize_t(pedido.size())) {
            std::string resposta;
            char buffer[512];
            // The status line may arrive in pieces, so reading goes on until the first line end,
            // the deadline or a close; the rest of the answer is not needed.
            while (resposta.find("\r\n") == std::string::npos && esperar(POLLIN)) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                resposta.append(buffer, size_t(n));
            }
            // rfind with position 0 is a prefix test; an empty answer fails it.
            ok = resposta.rfind("HTTP/1.1 200", 0) == 0 || resposta.rfind("HTTP/1.0 200", 0) == 0;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace orvalis
