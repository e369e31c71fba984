#include "servidor/callback/canais.hpp"

#include "common/banco.hpp"
#include "common/log.hpp"
#include "common/texto.hpp"
#include "servidor/callback/sessao_ws.hpp"
#include "servidor/callback/upgrade.hpp"
#include "servidor/rpc/http.hpp"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>

#include <algorithm>

namespace orvalis {

namespace beast = boost::beast;
namespace http = beast::http;

bool EhCaminhoCallback(std::string_view alvo) {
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
        if (par.substr(0, igual) == nome) {
            std::string valor = igual == std::string_view::npos ? std::string() : std::string(par.substr(igual + 1));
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
    auto r = std::make_shared<Recusa>(Recusa{beast::tcp_stream(std::move(p.socket)), {status, p.requisicao.version()}});
    r->res.set(http::field::server, "Orvalis");
    r->res.set(http::field::content_type, "application/json; charset=utf-8");
    r->res.body() = boost::json::serialize(boost::json::object{{"error", mensagem}});
    r->res.keep_alive(false);
    r->res.prepare_payload();
    r->stream.expires_after(std::chrono::seconds(10));
    http::async_write(r->stream, r->res, [r](beast::error_code, size_t) {
        beast::error_code ec;
        r->stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        r->stream.close();
    });
}

constexpr size_t kMaxIdCliente = 255;

}  // namespace

CanaisCallback::CanaisCallback(OpcoesCallback opcoes, ResolverChave resolver)
    : opcoes_(std::move(opcoes)), resolver_(std::move(resolver)) {}

CanaisCallback::~CanaisCallback() { Parar(); }

void CanaisCallback::Aceitar(PedidoUpgrade&& p) {
    const std::string alvo(p.requisicao.target());
    std::string chave = ParametroConsulta(alvo, "key");
    if (chave.empty()) {
        std::string aut(p.requisicao[http::field::authorization]);
        if (aut.size() > 7 && IgualSemCaixa(std::string_view(aut).substr(0, 7), "Bearer ")) chave = Aparar(aut.substr(7));
    }
    const std::string idCliente = ParametroConsulta(alvo, "client");
    if (parando_) return Recusar(std::move(p), http::status::service_unavailable, "Servidor parando");
    Identidade id;
    try {
        if (chave.size() <= 64) id = resolver_(chave);
    } catch (const std::exception& e) {
        SalvarLog(std::string("Erro [callback]: ") + MensagemSemValores(e));
        return Recusar(std::move(p), http::status::service_unavailable, "Erro ao validar a chave");
    }
    if (!id.Valida()) return Recusar(std::move(p), http::status::unauthorized, "Chave inválida ou ausente");
    if (idCliente.empty() || idCliente.size() > kMaxIdCliente)
        return Recusar(std::move(p), http::status::bad_request, "Parâmetro client ausente ou longo demais");
    if (Ouvintes() >= opcoes_.maxOuvintes)
        return Recusar(std::move(p), http::status::service_unavailable, "Ouvintes de callback em excesso: tente mais tarde");
    auto s = std::make_shared<SessaoWs>(std::move(p.socket), *this, idCliente, id.idUsuario, opcoes_.maxFila);
    s->Iniciar(std::move(p.requisicao));
}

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
    return sessoes_.size();
}

size_t CanaisCallback::Difundir(const boost::json::object& mensagem) {
    auto frame = std::make_shared<const std::string>(
        boost::json::serialize(boost::json::object{{"canal", "callback"}, {"mensagem", mensagem}}));
    std::vector<std::shared_ptr<SessaoWs>> alvos;
    {
        std::lock_guard t(mutex_);
        alvos.reserve(sessoes_.size());
        for (auto& w : sessoes_)
            if (auto s = w.lock()) alvos.push_back(std::move(s));
    }
    size_t n = 0;
    for (auto& s : alvos) n += s->Enviar(frame);
    return n;
}

CanaisCallback::Entrega CanaisCallback::Enviar(const std::string& callbackId, int idUsuario, const boost::json::object& mensagem) {
    std::shared_ptr<SessaoWs> alvo;
    auto espera = std::make_shared<Espera>();
    const long long seq = proximoSeq_++;
    {
        std::lock_guard t(mutex_);
        if (parando_) return {};
        for (auto it = sessoes_.rbegin(); it != sessoes_.rend() && !alvo; ++it)
            if (auto s = it->lock(); s && s->Aberta() && s->IdCliente() == callbackId && s->IdUsuario() == idUsuario) alvo = s;
        if (!alvo) return {};
        espera->sessao = alvo.get();
        esperas_[seq] = espera;
    }
    boost::json::object frame{{"canal", callbackId}, {"seq", seq}, {"mensagem", mensagem}};
    Entrega r;
    if (alvo->Enviar(std::make_shared<const std::string>(boost::json::serialize(frame)))) {
        std::unique_lock t(mutex_);
        cv_.wait_for(t, opcoes_.esperaResposta, [&] { return espera->pronta || parando_; });
        if (espera->pronta && !espera->falhou) r = {true, std::move(espera->resposta)};
    }
    std::lock_guard t(mutex_);
    esperas_.erase(seq);
    return r;
}

void CanaisCallback::Responder(SessaoWs* s, long long seq, std::string resposta) {
    std::lock_guard t(mutex_);
    auto it = esperas_.find(seq);
    // only the listener the message went to may answer it
    if (it == esperas_.end() || it->second->sessao != s || it->second->pronta) return;
    it->second->resposta = std::move(resposta);
    it->second->pronta = true;
    cv_.notify_all();
}

bool CanaisCallback::IniciarCanal(std::function<void()> corpo, std::string& Erro) {
    std::vector<std::thread> terminadas;
    std::lock_guard t(mutex_);
    if (parando_) {
        Erro = "Servidor parando: canal não iniciado";
        return false;
    }
    // the threads of channels that ended are joined here, not left behind
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (std::find(terminadas_.begin(), terminadas_.end(), it->get_id()) != terminadas_.end()) {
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
    ++ativos_;
    threads_.emplace_back([this, corpo = std::move(corpo)] {
        try {
            corpo();
        } catch (...) {
        }
        std::lock_guard t(mutex_);
        --ativos_;
        terminadas_.push_back(std::this_thread::get_id());
        cv_.notify_all();
    });
    return true;
}

bool CanaisCallback::Dormir(std::chrono::milliseconds tempo) {
    std::unique_lock t(mutex_);
    return !cv_.wait_for(t, tempo, [&] { return parando_.load(); });
}

void CanaisCallback::Parar() {
    std::vector<std::shared_ptr<SessaoWs>> sessoes;
    std::vector<std::thread> threads;
    {
        std::lock_guard t(mutex_);
        parando_ = true;
        for (auto& w : sessoes_)
            if (auto s = w.lock()) sessoes.push_back(std::move(s));
        cv_.notify_all();
    }
    for (auto& s : sessoes) s->Fechar();
    for (;;) {
        {
            std::lock_guard t(mutex_);
            threads.swap(threads_);
        }
        if (threads.empty()) break;
        for (auto& th : threads) th.join();
        threads.clear();
    }
}

}  // namespace orvalis
