#include "servidor/host/servico.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/json.hpp>

#include "common/avisos_systemd.hpp"
#include "common/banco.hpp"
#include "common/cifra.hpp"
#include "common/parametros.hpp"
#include "common/texto.hpp"
#include "dominio/auditoria.hpp"
#include "dominio/falhas_login.hpp"
#include "dominio/upgrade_banco.hpp"
#include "drivers/comum/limites.hpp"
#include "servidor/host/limpeza_periodica.hpp"
#include "servidor/host/memoria_processo.hpp"
#include "servidor/host/operacao.hpp"
#include "servidor/callback/canais.hpp"
#include "servidor/callback/upgrade.hpp"
#include "servidor/methods/callback/difusao.hpp"
#include "servidor/methods/grupos.hpp"
#include "servidor/rpc/container.hpp"
#include "servidor/rpc/despachante.hpp"
#include "servidor/rpc/limite_por_usuario.hpp"
#include "servidor/rpc/pool_trabalho.hpp"
#include "servidor/rpc/servidor_http.hpp"
#include "servidor/rpc/sessoes.hpp"
#include "servidor/web/modulo_web.hpp"
#include "servidor/web/proxy_js.hpp"

#include <atomic>
#include <thread>

namespace orvalis {

namespace {

constexpr const char* kOcupado = "Servidor ocupado: tente novamente em instantes";

Resposta Ocupado(int status, const char* mensagem) {
    Resposta r;
    r.status = status;
    r.corpo = boost::json::serialize(boost::json::object{{"error", mensagem}});
    return r;
}

// Runs `atender` on a worker and answers with its result, unless it answers nothing (it then
// passed the responder on); answers 503 at once when the workers' queue is full.
using Responder = std::shared_ptr<std::function<void(Resposta&&)>>;
void Postar(PoolTrabalho& trabalhadores, Responder r, std::function<std::optional<Resposta>(const Responder&)> atender) {
    if (trabalhadores.Postar([r, atender = std::move(atender)] {
            if (auto resposta = atender(r)) (*r)(std::move(*resposta));
        }))
        return;
    (*r)(Ocupado(503, kOcupado));
}

}  // namespace

// Threads of their own for methods that wait on slow peers, and a cap on the calls one user has
// in flight on them, so one user cannot take every thread.
class PoolDedicado {
public:
    PoolDedicado(size_t threads, size_t fila, size_t porUsuario, const char* excesso)
        : trabalhadores(threads, fila), limite(porUsuario), excesso(excesso) {}
    PoolTrabalho trabalhadores;
    LimitePorUsuario limite;
    const char* excesso;  // the text of the 429 answer past the cap
};

// Calls of one method in flight, all users together, at most `maximo`.
class ChamadasEmCurso {
public:
    explicit ChamadasEmCurso(size_t maximo) : maximo_(maximo) {}
    bool Reservar() {
        size_t n = emCurso_.load();
        do {
            if (n >= maximo_) return false;
        } while (!emCurso_.compare_exchange_weak(n, n + 1));
        return true;
    }
    void Liberar() { emCurso_.fetch_sub(1); }

private:
    const size_t maximo_;
    std::atomic<size_t> emCurso_{0};
};

namespace {

// The places a call holds while in flight: under its user's cap and under its method's bound.
// Given back by Liberar(), before the answer goes out (the caller's next call must find them
// free), or when the holder goes (a call refused or dropped).
class Vagas {
public:
    Vagas() = default;
    Vagas(const Vagas&) = delete;
    Vagas& operator=(const Vagas&) = delete;
    ~Vagas() { Liberar(); }

    bool DoUsuario(LimitePorUsuario& limite, int usuario) {
        if (!limite.Reservar(usuario)) return false;
        usuario_ = &limite;
        idUsuario_ = usuario;
        return true;
    }
    bool DoMetodo(ChamadasEmCurso* emCurso) {
        if (emCurso && !emCurso->Reservar()) return false;
        metodo_ = emCurso;
        return true;
    }
    void Liberar() {
        if (usuario_) usuario_->Liberar(idUsuario_);
        if (metodo_) metodo_->Liberar();
        usuario_ = nullptr;
        metodo_ = nullptr;
    }

private:
    LimitePorUsuario* usuario_ = nullptr;
    int idUsuario_ = 0;
    ChamadasEmCurso* metodo_ = nullptr;
};

}  // namespace

TOrvalis_Servidor::TOrvalis_Servidor(Instalacao instalacao)
    : instalacao_(std::move(instalacao)), log_(instalacao_.Log("servidor.log")) {
    DefinirLogPadrao(&log_);
}

TOrvalis_Servidor::~TOrvalis_Servidor() {
    vigia_.reset();
    PararCallbacks();
    LServer.reset();
    limpezaChaves_.reset();
    limpezaAuditoria_.reset();
    limpezaFalhas_.reset();
    trabalhadores_.reset();
    dispositivos_.reset();
    bancosXnm_.reset();
    operacao_.reset();
    web_.reset();
    despachante_.reset();
    sessoes_.reset();
    container_.reset();
    DefinirLogPadrao(nullptr);
}

bool TOrvalis_Servidor::ServiceStart() {
    ServidorParando = false;
    // 1-3. parameter file
    Parametros parametros(instalacao_.Parametros());
    if (!parametros.Existe()) {
        try {
            parametros.Criar("servidor", "porta", "211");
        } catch (const std::exception& e) {
            ErroInicio = std::string("Erro ao criar arquivo de parâmetros: ") + e.what();
            SalvarLog(ErroInicio);
            return false;
        }
    }
    std::string porta;
    Configuracao config;
    try {
        parametros.Carregar();
        porta = parametros.Ler("servidor", "porta", "0");
        config = LerConfiguracao(parametros);
    } catch (const std::exception& e) {
        ErroInicio = std::string("Erro ao ler arquivo de parâmetros: ") + e.what();
        SalvarLog(ErroInicio);
        return false;
    }
    // before the database client and the pools start their threads. glibc hands arenas out to
    // threads in the order they first allocate, and the main thread, the database engine's
    // threads and the log's come before the event loops: four arenas more than network threads
    // leave each event loop one it seldom shares (with just one per network thread the loops
    // shared theirs, and TesteSimples and the listings ran 3-15 % slower, for no less memory)
    const long long threadsRede = std::clamp<long long>(
        parametros.LerInteiro("servidor", "threads_rede", std::max(1u, std::thread::hardware_concurrency())), 1, 64);
    LimitarArenas(parametros.LerInteiro("servidor", "arenas_malloc", threadsRede + 4));
    DefinirChaveCifra(config.chaveCifra);
    DefinirLimiteRespostaDispositivo(size_t(config.maxRespostaBytes));

    // 4. database client and probe
    try {
        PrepararFirebird(instalacao_);
        std::string caminho = config.bancoCaminho.empty() ? instalacao_.BancoDados().string() : config.bancoCaminho;
        auto banco = std::make_unique<PoolBanco>("firebird", ConexaoFirebird(caminho, config.bancoUsuario, config.bancoSenha),
                                                 size_t(std::clamp<long long>(config.bancoConexoes, 1, 256)));
        banco->Testar();
        container_ = std::make_unique<TServerContainer1>(instalacao_, config, std::move(banco));
    } catch (const std::exception& e) {
        ErroInicio = std::string("Erro ao iniciar banco de dados: ") + e.what();
        SalvarLog(ErroInicio);
        return false;
    }

    // 5. schema upgrade (logs its own failure line)
    if (std::string erro = UpgradeBanco(container_->BancoSistema()); !erro.empty()) {
        ErroUpgrade = erro;
        ErroInicio = erro;
        return false;
    }

    // ended session keys and old audit rows leave the database on a schedule
    limpezaChaves_ = std::make_unique<LimpezaPeriodica>(
        "LimpezaChaves", "Chaves de sessão vencidas removidas: ",
        [&banco = container_->BancoSistema(), validade = container_->Validade()] { return ApagarChavesVencidas(banco, validade); },
        std::chrono::minutes(config.limpezaChavesMin));
    const long long diasAuditoria = std::max(1LL, parametros.LerInteiro("auditoria", "dias", 365));
    limpezaAuditoria_ = std::make_unique<LimpezaPeriodica>(
        "LimpezaAuditoria", "Linhas antigas da auditoria removidas: ",
        [&banco = container_->BancoSistema(), diasAuditoria] {
            return ApagarAuditoriaAntiga(banco, DataHora{DataHora::Agora().dias - double(diasAuditoria)});
        },
        std::chrono::seconds(std::max(1LL, parametros.LerInteiro("auditoria", "limpeza_segundos", 3600))));
    // every instance on the database runs it: a batch that meets another instance's removal fails
    // (logged) and the rows go at a later pass
    limpezaFalhas_ = std::make_unique<LimpezaPeriodica>(
        "LimpezaTentativas", "Falhas de login antigas removidas: ",
        [&banco = container_->BancoSistema()] {
            const auto antes = std::chrono::system_clock::now() - TentativasLogin::kGuardaFalhas;
            return ApagarFalhasLoginAntigas(banco, std::chrono::duration_cast<std::chrono::milliseconds>(antes.time_since_epoch()).count());
        },
        std::chrono::minutes(10));

    // 6-7. listener port
    long long numero;
    if (!ParaInteiro(porta, numero) || numero < 0 || numero > 65535) {
        ErroInicio = "'" + porta + "' is not a valid integer value";
        return false;
    }
    const std::string endereco = parametros.Ler("servidor", "endereco", "");
    if (!(numero > 0 && PortaLivre(endereco, static_cast<unsigned short>(numero)))) {
        ErroInicio = Formatar("Erro ao iniciar servidor, a porta %s já está em uso por outro aplicativo!", porta.c_str());
        SalvarLog(ErroInicio);
        return false;
    }

    // 8. the RPC frame behind the listener
    auto inatividade = std::chrono::milliseconds(
        parametros.LerInteiro("servidor", "sessao_inativa_segundos", config.sessaoInativaMin * 60) * 1000);
    auto inteiro = [&](const char* chave, long long padrao, long long minimo) {
        return size_t(std::max<long long>(minimo, parametros.LerInteiro("servidor", chave, padrao)));
    };
    sessoes_ = std::make_unique<GerenciadorSessoes>(FabricaMetodos(*container_), inatividade, size_t(std::max<long long>(1, config.maxSessoes)));
    despachante_ = std::make_unique<Despachante>(*container_, *sessoes_, RegistroMetodos(),
                                                 inteiro("max_bytes_analise", 8 * 1024 * 1024, 1024));
    web_ = std::make_unique<TWebModule1>(instalacao_.PastaWeb(), ExecutavelAtual(),
                                         RegistroMetodos());
    // an installation ships the client proxy; a missing one is written once, if the folder allows
    ProxyJsSeFaltar(RegistroMetodos(), instalacao_.PastaWeb() / "js" / "serverfunctions.js");
    trabalhadores_ = std::make_unique<PoolTrabalho>(size_t(std::max<long long>(1, config.trabalhadores)), inteiro("fila_trabalho", 1024, 1));
    // Device calls and management-database calls wait on slow or silent peers: each kind gets
    // threads of its own, so methods that only read the system database (Login among them) are
    // never stuck behind them, nor one kind behind the other.
    dispositivos_ = std::make_unique<PoolDedicado>(
        inteiro("trabalhadores_dispositivo", 64, 1), inteiro("fila_dispositivo", 1024, 1), inteiro("max_dispositivo_por_usuario", 8, 1),
        "Chamadas a equipamentos em excesso para este usuário: aguarde as anteriores terminarem");
    // a callback channel's device sessions are device calls of its user for as long as it runs
    container_->Callbacks().DefinirLimiteDispositivos(&dispositivos_->limite, dispositivos_->excesso);
    bancosXnm_ = std::make_unique<PoolDedicado>(
        inteiro("trabalhadores_xnm", 16, 1), inteiro("fila_xnm", 256, 1), inteiro("max_xnm_por_usuario", 4, 1),
        "Chamadas aos bancos de gerência em excesso para este usuário: aguarde as anteriores terminarem");
    emCurso_.clear();
    for (const Metodo& m : RegistroMetodos().Metodos())
        if (m.simultaneas) emCurso_[&m] = std::make_unique<ChamadasEmCurso>(inteiro(m.simultaneas->chave.c_str(), m.simultaneas->padrao, 1));

    operacao_ = std::make_unique<OperacaoServidor>(RegistroMetodos(), parametros.LerInteiro("metricas", "ativas", 1) != 0,
                                                   parametros.Ler("metricas", "token", ""));

    tempoParada_ = std::chrono::seconds(inteiro("tempo_parada_s", 10, 0));
    OpcoesHttp opcoes;
    opcoes.endereco = endereco;
    opcoes.porta = static_cast<unsigned short>(numero);
    opcoes.maxCorpo = size_t(std::max<long long>(1024, config.maxCorpoBytes));
    opcoes.maxConexoes = inteiro("max_conexoes", 10000, 1);
    opcoes.maxConexoesPorEndereco = inteiro("max_conexoes_por_endereco", 1000, 1);
    opcoes.maxBytesPedidos = inteiro("max_bytes_pedidos", 64 * 1024 * 1024, 1024 * 1024);
    opcoes.tempoCabecalho = std::chrono::seconds(inteiro("tempo_cabecalho_s", 10, 1));
    opcoes.tempoOcioso = std::chrono::seconds(inteiro("tempo_ocioso_s", 60, 1));
    // the proxies in front of this instance, whose X-Real-IP names the client
    for (const std::string& item : Dividir(parametros.Ler("servidor", "proxies_confiaveis", ""), ',')) {
        if (Aparar(item).empty()) continue;
        boost::system::error_code ec;
        auto a = boost::asio::ip::make_address(std::string(Aparar(item)), ec);
        if (ec) {
            ErroInicio = "[servidor] proxies_confiaveis: '" + std::string(Aparar(item)) + "' não é um endereço IP";
            return false;
        }
        opcoes.proxiesConfiaveis.push_back(a.to_string());
    }
    // one event loop per core by default, as the connections are spread over them without locks
    opcoes.threadsRede = unsigned(threadsRede);
    // a callback listener's key is resolved on a worker, never on a network thread
    opcoes.aoAtualizar = [this](PedidoUpgrade&& p) {
        auto pedido = std::make_shared<PedidoUpgrade>(std::move(p));
        (void)trabalhadores_->Postar([this, pedido] { container_->Callbacks().Aceitar(std::move(*pedido)); });
    };
    opcoes.aoRecusar = [this](int status) {
        if (status == 413) operacao_->Recusa413();
    };
    LServer = std::make_unique<ServidorHttp>(opcoes, [this](Requisicao&& req, std::function<void(Resposta&&)> responder) {
        // answered in place, so they answer however busy the workers are
        if (operacao_->Atender(req, responder)) return;
        if (IgualSemCaixa(std::string_view(req.alvo).substr(0, 10), "/datasnap/")) responder = operacao_->Medir(req, std::move(responder));
        auto r = std::make_shared<std::function<void(Resposta&&)>>(std::move(responder));
        if (!IgualSemCaixa(std::string_view(req.alvo).substr(0, 9), "/datasnap")) {
            Postar(*trabalhadores_, r, [this, req = std::move(req)](const Responder&) { return web_->Atender(req); });
            return;
        }
        if (despachante_->Imediato(req)) return (*r)(despachante_->Atender(req));
        Postar(*trabalhadores_, r, [this, req = std::move(req)](const Responder& r) -> std::optional<Resposta> {
            auto preparada = despachante_->Preparar(req);
            if (auto* recusa = std::get_if<Resposta>(&preparada)) return std::move(*recusa);
            auto chamada = std::make_shared<ChamadaPreparada>(std::move(std::get<ChamadaPreparada>(preparada)));
            const Metodo& metodo = *chamada->metodo;
            PoolDedicado* destino = metodo.pool == PoolMetodo::Dispositivo ? dispositivos_.get()
                                    : metodo.pool == PoolMetodo::BancoXNM  ? bancosXnm_.get()
                                                                           : nullptr;
            auto limite = emCurso_.find(&metodo);
            auto vagas = std::make_shared<Vagas>();
            if (destino && !vagas->DoUsuario(destino->limite, chamada->contexto.identidade.idUsuario))
                return Ocupado(429, destino->excesso);
            if (!vagas->DoMetodo(limite == emCurso_.end() ? nullptr : limite->second.get())) return Ocupado(503, kOcupado);
            if (!destino) {
                Resposta resposta = despachante_->Executar(*chamada);
                vagas->Liberar();
                return resposta;
            }
            // A call still waiting for a thread when the service stops is refused rather than
            // started: each could wait out its peer's whole time limit and hold the stop.
            bool aceita = destino->trabalhadores.Postar([this, r, chamada, vagas] {
                Resposta resposta = ServidorParando ? Ocupado(503, kOcupado)
                                                    : operacao_->ExecutarExterna(*chamada->metodo, [&] { return despachante_->Executar(*chamada); });
                vagas->Liberar();
                (*r)(std::move(resposta));
            });
            if (aceita) return std::nullopt;
            vagas->Liberar();
            return Ocupado(503, kOcupado);
        });
    });

    // 9. start listening
    if (!PortaLivre(endereco, opcoes.porta)) {
        SalvarLog(Formatar("Porta %d já está em uso por outro aplicativo!!", int(numero)));
        LServer.reset();
        return true;
    }
    SalvarLog(Formatar("Iniciando servidor na porta %d...", int(numero)));
    operacao_->DefinirFontes({&container_->BancoSistema(),
                              {{"trabalho", trabalhadores_.get()},
                               {"dispositivo", &dispositivos_->trabalhadores},
                               {"xnm", &bancosXnm_->trabalhadores}},
                              &container_->Tentativas(),
                              [this] { return sessoes_->Quantidade(); },
                              [this] { return container_->Callbacks().Ouvintes(); },
                              [this] { return container_->Callbacks().CanaisAtivos(); }});
    try {
        LServer->Iniciar();
        // the database is open and the listener up: systemd may send traffic now; the watchdog
        // is vouched for by a request through the listener, which a hung server would not answer
        systemd::Pronto();
        vigia_ = std::make_unique<systemd::Vigia>(
            [endereco, porta = opcoes.porta] { return SaudeLocal(endereco, porta, std::chrono::seconds(5)); });
    } catch (const std::exception&) {
        SalvarLog(Formatar("Porta %d já está em uso por outro aplicativo!!", int(numero)));
        LServer.reset();
    }

    // 10. the broadcast channels
    difusao_ = std::make_unique<CanaisDifusao>(*container_);
    return true;
}

void TOrvalis_Servidor::PararCallbacks() {
    difusao_.reset();
    if (container_) container_->Callbacks().Parar();
}

void TOrvalis_Servidor::ServiceStop() {
    SalvarLog("Parando Servidor...");
    systemd::Parando();
    vigia_.reset();
    ServidorParando = true;
    // Calls in flight are answered before the listener goes (new ones find it closed), so no
    // client is left without an answer; the wait before the stop stays at least two seconds.
    const auto inicio = std::chrono::steady_clock::now();
    if (LServer) LServer->Drenar(tempoParada_);
    std::this_thread::sleep_until(inicio + std::chrono::milliseconds(2000));
    PararCallbacks();
    if (LServer) LServer->Parar();
    limpezaChaves_.reset();
    limpezaAuditoria_.reset();
    limpezaFalhas_.reset();
    if (trabalhadores_) trabalhadores_->Parar();
    if (dispositivos_) dispositivos_->trabalhadores.Parar();
    if (bancosXnm_) bancosXnm_->trabalhadores.Parar();
    if (sessoes_) sessoes_->EncerrarTodas();
    SalvarLog("Servidor Parado!");
}

}  // namespace orvalis
