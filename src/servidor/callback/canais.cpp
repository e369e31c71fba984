/*
 * Keeps the live callback listeners and the request channels that talk to them. An upgrade request
 * passes Aceitar, which reserves a place and starts a session; the session then registers itself,
 * passes answers to Responder and gives its place back through Remover. Enviar pairs a message
 * with its answer by a sequence number and sleeps until another thread completes the wait. One
 * mutex guards the registries and counters, and session sends and closes are made after releasing
 * it. A separate thread rechecks keys and rules, and Parar ends that thread, the sessions and the
 * channels in turn.
 */
#include "servidor/callback/canais.hpp"

#include "common/banco.hpp"
#include "common/log.hpp"
#include "common/texto.hpp"
#include "servidor/callback/sessao_ws.hpp"
#include "servidor/callback/upgrade.hpp"
#include "servidor/rpc/http.hpp"
#include "servidor/rpc/limite_por_usuario.hpp"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <tuple>

namespace orvalis {

namespace beast = boost::beast;
namespace http = beast::http;

bool EhCaminhoCallback(std::string_view alvo) {
    // Without a '?' find gives npos, and substr then keeps the whole target.
    std::string_view caminho = alvo.substr(0, alvo.find('?'));
    return IgualSemCaixa(caminho, "/datasnap/callback") || IgualSemCaixa(caminho, "/datasnap/callback/");
}

namespace {

// The decoded value of a query parameter; empty when absent.
std::string ParametroConsulta(std::string_view alvo, std::string_view nome) {
    size_t q = alvo.find('?');
    if (q == std::string_view::npos) return {};
    std::string_view consulta = alvo.substr(q + 1);
    while (!consulta.empty()) {
        size_t e = consulta.find('&');
        std::string_view par = consulta.substr(0, e);
        size_t igual = par.find('=');
        // The name is compared as it came, undecoded, and the first match wins. For a parameter
        // without '=' igual is npos, so the whole piece counts as the name and the value is empty.
        if (par.substr(0, igual) == nome) {
            std::string valor = igual == std::string_view::npos ? std::string() : std::string(par.substr(igual + 1));
            // Done before the percent decoding: "a+b%2Bc" has to give "a b+c", and the other order
            // would turn the encoded plus into a space too.
            std::replace(valor.begin(), valor.end(), '+', ' ');
            return DecodificarUrl(valor);
        }
        if (e == std::string_view::npos) break;
        consulta.remove_prefix(e + 1);
    }
    return {};
}

// Answers a refused upgrade with a plain HTTP status and closes the socket.
void Recusar(PedidoUpgrade&& p, http::status status, const char* mensagem) {
    struct Recusa {
        beast::tcp_stream stream;
        http::response<http::string_body> res;
    };
    // The socket and the response must outlive this call, since the write is asynchronous. The
    // handler's copy of the pointer keeps both alive until it has run.
    auto r = std::make_shared<Recusa>(Recusa{beast::tcp_stream(std::move(p.socket)), {status, p.requisicao.version()}});
    r->res.set(http::field::server, "Orvalis");
    r->res.set(http::field::content_type, "application/json; charset=utf-8");
    r->res.body() = boost::json::serialize(boost::json::object{{"error", mensagem}});
    r->res.keep_alive(false);
    // Sets the length header from the body, so it comes after the body is filled in.
    r->res.prepare_payload();
    // Bounds the write, so a client that does not read cannot hold the socket open.
    r->stream.expires_after(std::chrono::seconds(10));
    http::async_write(r->stream, r->res, [r](beast::error_code, size_t) {
        beast::error_code ec;
        r->stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        r->stream.close();
    });
}

constexpr size_t kMaxIdCliente = 255;

// Whether a key still stands for the owner a listener or channel was opened for. Any change
// counts: a changed flag or grant reopens the listener with what the key is now.
bool MesmoDono(const Identidade& a, const Identidade& b) {
    return a.tipo == b.tipo && a.idUsuario == b.idUsuario && a.administrador == b.administrador && a.idGrant == b.idGrant;
}

}  // namespace

CanaisCallback::CanaisCallback(OpcoesCallback opcoes, ResolverChave resolver, ResolverChave conferir)
    : opcoes_(std::move(opcoes)), resolver_(std::move(resolver)), conferir_(std::move(conferir)) {
    // Started in the body, when the members it uses (mutex, options, functions) are already built.
    conferencia_ = std::thread([this] { Conferir(); });
}

CanaisCallback::~CanaisCallback() { Parar(); }

// The checks run from stopping, through key and client id, to the caps. A place is counted after
// the other refusals, so a refused request has nothing to give back.
void CanaisCallback::Aceitar(PedidoUpgrade&& p) {
    // A copy, because p is moved away in the refusals and into the session.
    const std::string alvo(p.requisicao.target());
    std::string chave = ParametroConsulta(alvo, "key");
    if (chave.empty()) {
        std::string aut(p.requisicao[http::field::authorization]);
        // "Bearer " has 7 characters, so more than 7 means that something follows it. The header
        // is read when the query gave no key.
        if (aut.size() > 7 && IgualSemCaixa(std::string_view(aut).substr(0, 7), "Bearer ")) chave = Aparar(aut.substr(7));
    }
    const std::string idCliente = ParametroConsulta(alvo, "client");
    if (parando_) return Recusar(std::move(p), http::status::service_unavailable, "Servidor parando");
    Identidade id;
    try {
        // A key over 64 bytes is not looked up: id keeps its default value and goes on to the
        // Valida check.
        if (chave.size() <= 64) id = resolver_(chave);
    } catch (const std::exception& e) {
        SalvarLog(std::string("Erro [callback]: ") + MensagemSemValores(e));
        // A lookup that raised says nothing about the key, so the answer is 503 and not 401, which
        // would tell the client its key is bad.
        return Recusar(std::move(p), http::status::service_unavailable, "Erro ao validar a chave");
    }
    if (!id.Valida()) return Recusar(std::move(p), http::status::unauthorized, "Chave inválida ou ausente");
    if (idCliente.empty() || idCliente.size() > kMaxIdCliente)
        return Recusar(std::move(p), http::status::bad_request, "Parâmetro client ausente ou longo demais");
    {
        // counted from here, not from the end of the handshake: handshakes started at once
        // cannot slip past the caps
        std::unique_lock t(mutex_);
        if (ouvintes_ >= opcoes_.maxOuvintes) {
            t.unlock();
            return Recusar(std::move(p), http::status::service_unavailable, "Ouvintes de callback em excesso: tente mais tarde");
        }
        // Creates the user's counter at zero on first use. With a cap of 32, the listener that
        // finds 31 is taken and the next one, finding 32, gets 429.
        size_t& doUsuario = ouvintesPorUsuario_[id.idUsuario];
        if (doUsuario >= opcoes_.maxOuvintesPorUsuario) {
            t.unlock();
            return Recusar(std::move(p), http::status::too_many_requests,
                           "Ouvintes de callback em excesso para este usuário: feche algum antes de abrir outro");
        }
        ++doUsuario;
        ++ouvintes_;
    }
    // The session keeps the key and the owner it was opened with; ConferirTudo compares later
    // lookups against them.
    auto s = std::make_shared<SessaoWs>(std::move(p.socket), *this, idCliente, chave, id, opcoes_.maxFila);
    s->Iniciar(std::move(p.requisicao));
}

// Parar raises parando_ and copies the list under this same mutex. A session finishing its
// handshake is therefore either in that copy or closed here, not missed between the two. Fechar is
// called with the mutex free, as ending a session leads to Remover, which locks it.
void CanaisCallback::Registrar(const std::shared_ptr<SessaoWs>& s) {
    {
        std::lock_guard t(mutex_);
        if (!parando_) {
            sessoes_.push_back(s);
            return;
        }
    }
    s->Fechar();
}

void CanaisCallback::Remover(SessaoWs* s) {
    std::lock_guard t(mutex_);
    // each session ends once (SessaoWs::Encerrar), so each gives its place back once
    if (ouvintes_ > 0) --ouvintes_;
    // The decrement sits in the condition: the user's entry goes away with the last listener, so
    // the map holds no idle users.
    if (auto it = ouvintesPorUsuario_.find(s->IdUsuario()); it != ouvintesPorUsuario_.end() && --it->second == 0)
        ouvintesPorUsuario_.erase(it);
    // Also sweeps out entries whose session is already gone.
    sessoes_.erase(std::remove_if(sessoes_.begin(), sessoes_.end(),
                                  [s](const std::weak_ptr<SessaoWs>& w) {
                                      auto p = w.lock();
                                      return !p || p.get() == s;
                                  }),
                   sessoes_.end());
    // a closed socket fails its deliveries at once
    for (auto& [seq, e] : esperas_)
        if (e->sessao == s && !e->pronta) e->falhou = e->pronta = true;
    cv_.notify_all();
}

size_t CanaisCallback::Ouvintes() const {
    std::lock_guard t(mutex_);
    return ouvintes_;
}

size_t CanaisCallback::Difundir(const boost::json::object& mensagem) {
    // Serialised once and shared: every listener queues a pointer to the same text.
    auto frame = std::make_shared<const std::string>(
        boost::json::serialize(boost::json::object{{"canal", "callback"}, {"mensagem", mensagem}}));
    std::vector<std::shared_ptr<SessaoWs>> alvos;
    {
        // The lock covers the copying of the list. Sending happens afterwards on owning pointers,
        // so the sessions stay alive and the registry stays free meanwhile.
        std::lock_guard t(mutex_);
        alvos.reserve(sessoes_.size());
        for (auto& w : sessoes_)
            if (auto s = w.lock()) alvos.push_back(std::move(s));
    }
    size_t n = 0;
    for (auto& s : alvos) n += s->Enviar(frame);
    return n;
}

size_t CanaisCallback::DifundirPor(const std::function<std::optional<boost::json::object>(const Identidade&)>& para) {
    std::vector<std::shared_ptr<SessaoWs>> alvos;
    {
        std::lock_guard t(mutex_);
        alvos.reserve(sessoes_.size());
        for (auto& w : sessoes_)
            if (auto s = w.lock()) alvos.push_back(std::move(s));
    }
    std::map<std::tuple<int, int, bool, int>, std::shared_ptr<const std::string>> frames;
    size_t n = 0;
    for (auto& s : alvos) {
        const Identidade& q = s->Quem();
        // The key has the same four fields as MesmoDono, so listeners that share a frame have
        // equal owners. Three listeners of one user under one grant cost one call to `para`.
        auto [it, novo] = frames.try_emplace({int(q.tipo), q.idUsuario, q.administrador, q.idGrant});
        if (novo)
            if (auto m = para(q))
                it->second = std::make_shared<const std::string>(
                    boost::json::serialize(boost::json::object{{"canal", "callback"}, {"mensagem", std::move(*m)}}));
        // A null frame records that `para` gave nothing, so the later listeners of that owner are
        // skipped without asking again.
        if (it->second) n += s->Enviar(it->second);
    }
    return n;
}

// True for this moment alone: the listener may close before a later Enviar, which looks it up
// again.
bool CanaisCallback::TemOuvinte(const std::string& callbackId, int idUsuario) const {
    std::lock_guard t(mutex_);
    return std::any_of(sessoes_.begin(), sessoes_.end(), [&](const std::weak_ptr<SessaoWs>& w) {
        auto s = w.lock();
        return s && !s->Encerrada() && s->IdCliente() == callbackId && s->IdUsuario() == idUsuario;
    });
}

CanaisCallback::Entrega CanaisCallback::Enviar(const std::string& callbackId, int idUsuario, const boost::json::object& mensagem,
                                               const std::atomic<bool>* cancelado) {
    std::shared_ptr<SessaoWs> alvo;
    auto espera = std::make_shared<Espera>();
    // Taken from an atomic before the lock. A number is spent even when no listener is found, and
    // none is used twice, so an answer cannot match another delivery.
    const long long seq = proximoSeq_++;
    auto desistir = [&] { return parando_ || (cancelado && *cancelado); };
    {
        std::lock_guard t(mutex_);
        if (desistir()) return {};
        // Walks from the end because registrations are appended: the first match is the newest
        // listener.
        for (auto it = sessoes_.rbegin(); it != sessoes_.rend() && !alvo; ++it)
            if (auto s = it->lock(); s && !s->Encerrada() && s->IdCliente() == callbackId && s->IdUsuario() == idUsuario) alvo = s;
        if (!alvo) return {};
        // The raw pointer is used for comparison. alvo keeps the session alive until the wait is
        // erased, so a new session cannot appear at the same address and pass for it.
        espera->sessao = alvo.get();
        // Entered before the frame is sent; otherwise a quick answer would find no wait and be
        // dropped.
        esperas_[seq] = espera;
    }
    boost::json::object frame{{"canal", callbackId}, {"seq", seq}, {"mensagem", mensagem}};
    Entrega r;
    if (alvo->Enviar(std::make_shared<const std::string>(boost::json::serialize(frame)))) {
        std::unique_lock t(mutex_);
        // Responder, Remover, Parar and a cancellation in ConferirTudo wake this. The condition is
        // tested again each time, as cv_ is shared by all deliveries and sleeps.
        cv_.wait_for(t, opcoes_.esperaResposta, [&] { return espera->pronta || desistir(); });
        // pronta is tested before anything else, so an answer that arrived counts even if the stop
        // or the cancellation came with it.
        if (espera->pronta && !espera->falhou) r = {true, std::move(espera->resposta)};
    }
    std::lock_guard t(mutex_);
    // From here a late answer finds no entry, and Responder ignores it.
    esperas_.erase(seq);
    return r;
}

// Unknown numbers, answers from another session and second answers are ignored without an error.
// The text and the flag change under one lock, so the waiting thread sees both or neither.
void CanaisCallback::Responder(SessaoWs* s, long long seq, std::string resposta) {
    std::lock_guard t(mutex_);
    auto it = esperas_.find(seq);
    // only the listener the message went to may answer it
    if (it == esperas_.end() || it->second->sessao != s || it->second->pronta) return;
    it->second->resposta = std::move(resposta);
    it->second->pronta = true;
    cv_.notify_all();
}

void CanaisCallback::DefinirLimiteDispositivos(LimitePorUsuario* limite, std::string excesso) {
    std::lock_guard t(mutex_);
    dispositivos_ = limite;
    excessoDispositivos_ = std::move(excesso);
}

// Everything from the stop check to the start of the thread happens under one lock, so two calls
// at once cannot both take the last place.
bool CanaisCallback::IniciarCanal(DonoCanal dono, std::function<void(const Cancelamento&)> corpo, std::string& Erro) {
    std::vector<std::thread> terminadas;
    std::lock_guard t(mutex_);
    if (parando_) {
        Erro = "Servidor parando: canal não iniciado";
        return false;
    }
    // the threads of channels that ended are joined here, not left behind
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (std::find(terminadas_.begin(), terminadas_.end(), it->get_id()) != terminadas_.end()) {
            // The id is removed along with its thread, since the system may give the same id to a
            // later thread.
            terminadas_.erase(std::find(terminadas_.begin(), terminadas_.end(), it->get_id()));
            terminadas.push_back(std::move(*it));
            it = threads_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& th : terminadas) th.join();  // each has only its last instructions left
    if (ativos_ >= opcoes_.maxCanais) {
        Erro = Formatar("Limite de %d canais de callback simultâneos atingido: tente novamente quando algum terminar",
                        int(opcoes_.maxCanais));
        return false;
    }
    const int usuario = dono.identidade.idUsuario;
    const size_t doUsuario = size_t(std::count_if(canais_.begin(), canais_.end(),
                                                  [usuario](const auto& c) { return c.second.dono.identidade.idUsuario == usuario; }));
    if (doUsuario >= opcoes_.maxCanaisPorUsuario) {
        Erro = Formatar("Limite de %d canais de callback simultâneos por usuário atingido: tente novamente quando algum terminar",
                        int(opcoes_.maxCanaisPorUsuario));
        return false;
    }
    // a channel's device sessions are device calls of its user for as long as it runs
    LimitePorUsuario* const dispositivos = dispositivos_;
    // With no limit defined nothing is reserved, and the thread then has nothing to release.
    const size_t sessoes = dispositivos ? dono.sessoesDispositivo : 0;
    for (size_t reservadas = 0; reservadas < sessoes; ++reservadas)
        if (!dispositivos->Reservar(usuario)) {
            while (reservadas-- > 0) dispositivos->Liberar(usuario);
            Erro = excessoDispositivos_;
            return false;
        }
    const long long id = proximoCanal_++;
    // The flag is shared by the registry entry, the running body and the copies made by
    // ConferirTudo, so raising it through one is seen by all.
    auto cancelado = std::make_shared<std::atomic<bool>>(false);
    canais_.emplace(id, Canal{std::move(dono), cancelado});
    ++ativos_;
    // Started with the mutex held. Even a body that returns at once has to wait for it before
    // recording its end, and by then its entry and its thread object are in place.
    threads_.emplace_back([this, id, usuario, sessoes, dispositivos, cancelado, corpo = std::move(corpo)] {
        // An exception leaving a thread's function would end the process. Stopping it here also
        // lets the reservations and the place be given back.
        try {
            corpo(cancelado);
        } catch (...) {
        }
        for (size_t i = 0; i < sessoes; ++i) dispositivos->Liberar(usuario);
        std::lock_guard t(mutex_);
        canais_.erase(id);
        --ativos_;
        // A thread cannot join itself. It leaves its id for a later IniciarCanal to join, or Parar
        // joins it.
        terminadas_.push_back(std::this_thread::get_id());
        cv_.notify_all();
    });
    return true;
}

bool CanaisCallback::Dormir(std::chrono::milliseconds tempo, const std::atomic<bool>* cancelado) {
    std::unique_lock t(mutex_);
    // wait_for gives the condition's value, so the negation is true when the full time passed. If
    // the stop or the cancellation is already raised, it returns false without sleeping.
    return !cv_.wait_for(t, tempo, [&] { return parando_ || (cancelado && *cancelado); });
}

void CanaisCallback::Reconferir() {
    std::lock_guard t(mutex_);
    // The flag outlasts the notification: if a round is running and nobody is waiting, the next
    // wait ends at once because of it.
    reconferir_ = true;
    cvConferencia_.notify_all();
}

void CanaisCallback::Conferir() {
    std::unique_lock t(mutex_);
    while (!parando_) {
        // Both a time-out and a Reconferir lead to a round. With the default 2000 ms, the period
        // counts from the end of the previous round.
        cvConferencia_.wait_for(t, opcoes_.conferencia, [&] { return reconferir_ || parando_; });
        if (parando_) return;
        reconferir_ = false;  // a change made while this round reads is seen by the next one
        // ConferirTudo locks the same mutex, which is not recursive, and its key lookups should
        // not hold up senders.
        t.unlock();
        ConferirTudo();
        t.lock();
    }
}

void CanaisCallback::ConferirTudo() {
    std::vector<std::shared_ptr<SessaoWs>> sessoes;
    std::vector<Canal> canais;
    {
        std::lock_guard t(mutex_);
        for (auto& w : sessoes_)
            if (auto s = w.lock()) sessoes.push_back(std::move(s));
        // Copies, so a channel may end during the round. The cancel flag inside is a shared
        // pointer, so raising it still reaches the running channel.
        for (auto& [id, c] : canais_) canais.push_back(c);
    }
    if (sessoes.empty() && canais.empty()) return;
    // each distinct key is looked up once a round, however many listeners share it
    std::map<std::string, std::optional<Identidade>> atuais;
    bool falhou = false;
    auto atual = [&](const std::string& chave) -> const std::optional<Identidade>& {
        auto it = atuais.find(chave);
        if (it != atuais.end()) return it->second;
        std::optional<Identidade> id;
        try {
            id = conferir_(chave);
        } catch (const std::exception& e) {
            // not known to be revoked: kept until a round can tell
            if (!falhou && !falhaConferir_) SalvarLog(std::string("Erro [callback]: ") + MensagemSemValores(e));
            falhou = true;
        }
        // A failed lookup is stored as empty, so that key is not tried again this round.
        // Insertions in a std::map leave the references already returned valid.
        return atuais.emplace(chave, id).first->second;
    };
    int fechados = 0, cancelados = 0;
    for (auto& s : sessoes) {
        const auto& a = atual(s->Chave());
        // An empty result means the lookup failed, and the listener stays open. Sessions already
        // ending are left out of the count.
        if (a && !MesmoDono(*a, s->Quem()) && !s->Encerrada()) {
            s->Fechar();
            ++fechados;
        }
    }
    for (auto& c : canais) {
        const auto& a = atual(c.dono.chave);
        if (!a) continue;
        bool vale = MesmoDono(*a, c.dono.identidade);
        if (vale && !a->administrador && c.dono.permanece) {
            try {
                // If the rule raises, the assignment does not happen and vale stays true: the
                // channel goes on until a round gets an answer.
                vale = c.dono.permanece(*a);
            } catch (const std::exception& e) {
                if (!falhou && !falhaConferir_) SalvarLog(std::string("Erro [callback]: ") + MensagemSemValores(e));
                falhou = true;
            }
        }
        // exchange returns the old value, so a channel that was cancelled before and is still
        // finishing is not counted or announced again.
        if (!vale && !c.cancelado->exchange(true)) {
            ++cancelados;
            // The flag was raised outside the lock. Taking the mutex before notifying makes sure
            // that a thread which had just tested the old value is already asleep, and so is
            // woken.
            std::lock_guard t(mutex_);
            cv_.notify_all();
        }
    }
    // Read and written by the checking thread alone, so it needs no lock. Failures in three rounds
    // running are logged once; after a round that succeeds, a new failure is logged again.
    falhaConferir_ = falhou;
    if (fechados || cancelados)
        SalvarLog(Formatar("Callback: acesso encerrado, %d ouvinte(s) fechado(s) e %d canal(is) cancelado(s)", fechados, cancelados));
}

// May run again, as the destructor does after an explicit stop: the joins then find nothing left.
// A channel's body must not call it, since it would wait for its own thread.
void CanaisCallback::Parar() {
    std::vector<std::shared_ptr<SessaoWs>> sessoes;
    std::vector<std::thread> threads;
    {
        std::lock_guard t(mutex_);
        parando_ = true;
        for (auto& w : sessoes_)
            if (auto s = w.lock()) sessoes.push_back(std::move(s));
        cv_.notify_all();
        cvConferencia_.notify_all();
    }
    // Waits for a round in progress, including its key lookups. The id comparison avoids joining
    // from the checking thread itself.
    if (conferencia_.joinable() && conferencia_.get_id() != std::this_thread::get_id()) conferencia_.join();
    for (auto& s : sessoes) s->Fechar();
    for (;;) {
        {
            // Threads are joined outside the lock because each takes it in its last steps.
            // IniciarCanal refuses once parando_ is set, so the next pass finds the list empty and
            // the loop ends.
            std::lock_guard t(mutex_);
            threads.swap(threads_);
        }
        if (threads.empty()) break;
        // Lasts until the bodies return: they have to leave their loops when Dormir answers false
        // or Parando true.
        for (auto& th : threads) th.join();
        threads.clear();
    }
}

}  // namespace orvalis
