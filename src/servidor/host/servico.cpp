#include "servidor/host/servico.hpp"

#include <boost/json.hpp>

#include "common/banco.hpp"
#include "common/cifra.hpp"
#include "common/parametros.hpp"
#include "common/texto.hpp"
#include "dominio/upgrade_banco.hpp"
#include "servidor/methods/grupos.hpp"
#include "servidor/rpc/container.hpp"
#include "servidor/rpc/despachante.hpp"
#include "servidor/rpc/pool_trabalho.hpp"
#include "servidor/rpc/servidor_http.hpp"
#include "servidor/rpc/sessoes.hpp"
#include "servidor/web/modulo_web.hpp"

#include <thread>

namespace orvalis {

namespace {

// Runs `atender` on a worker and answers with its result; answers 503 at once when the workers'
// queue is full.
void Postar(PoolTrabalho& trabalhadores, std::function<void(Resposta&&)> responder, std::function<Resposta()> atender) {
    // the responder is shared: when the queue refuses the task, it still answers the client
    auto r = std::make_shared<std::function<void(Resposta&&)>>(std::move(responder));
    if (trabalhadores.Postar([r, atender = std::move(atender)] { (*r)(atender()); })) return;
    Resposta ocupado;
    ocupado.status = 503;
    ocupado.corpo = boost::json::serialize(boost::json::object{{"error", "Servidor ocupado: tente novamente em instantes"}});
    (*r)(std::move(ocupado));
}

}  // namespace


TOrvalis_Servidor::TOrvalis_Servidor(Instalacao instalacao)
    : instalacao_(std::move(instalacao)), log_(instalacao_.Log("servidor.log")) {
    DefinirLogPadrao(&log_);
}

TOrvalis_Servidor::~TOrvalis_Servidor() {
    LServer.reset();
    trabalhadores_.reset();
    web_.reset();
    despachante_.reset();
    sessoes_.reset();
    container_.reset();
    DefinirLogPadrao(nullptr);
}

bool TOrvalis_Servidor::ServiceStart() {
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
    DefinirChaveCifra(config.chaveCifra);

    // 4. database client and probe
    try {
        PrepararFirebird(instalacao_);
        std::string caminho = config.bancoCaminho.empty() ? instalacao_.BancoDados().string() : config.bancoCaminho;
        auto banco = std::make_unique<PoolBanco>("firebird", ConexaoFirebird(caminho, config.bancoUsuario, config.bancoSenha),
                                                 size_t(std::clamp<long long>(config.trabalhadores, 4, 32)));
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
    sessoes_ = std::make_unique<GerenciadorSessoes>(FabricaMetodos(*container_), inatividade, size_t(std::max<long long>(1, config.maxSessoes)));
    despachante_ = std::make_unique<Despachante>(*container_, *sessoes_, RegistroMetodos());
    web_ = std::make_unique<TWebModule1>(instalacao_.PastaWeb(), ExecutavelAtual(),
                                         RegistroMetodos());
    trabalhadores_ = std::make_unique<PoolTrabalho>(size_t(std::max<long long>(1, config.trabalhadores)),
                                                    size_t(std::max<long long>(1, parametros.LerInteiro("servidor", "fila_trabalho", 1024))));

    OpcoesHttp opcoes;
    opcoes.endereco = endereco;
    opcoes.porta = static_cast<unsigned short>(numero);
    opcoes.maxCorpo = size_t(std::max<long long>(1024, config.maxCorpoBytes));
    LServer = std::make_unique<ServidorHttp>(opcoes, [this](Requisicao&& req, std::function<void(Resposta&&)> responder) {
        if (!IgualSemCaixa(std::string_view(req.alvo).substr(0, 9), "/datasnap")) {
            Postar(*trabalhadores_, std::move(responder), [this, req = std::move(req)] { return web_->Atender(req); });
            return;
        }
        if (despachante_->Imediato(req)) return responder(despachante_->Atender(req));
        Postar(*trabalhadores_, std::move(responder), [this, req = std::move(req)] { return despachante_->Atender(req); });
    });

    // 9. start listening
    if (!PortaLivre(endereco, opcoes.porta)) {
        SalvarLog(Formatar("Porta %d já está em uso por outro aplicativo!!", int(numero)));
        LServer.reset();
        return true;
    }
    SalvarLog(Formatar("Iniciando servidor na porta %d...", int(numero)));
    try {
        LServer->Iniciar();
    } catch (const std::exception&) {
        SalvarLog(Formatar("Porta %d já está em uso por outro aplicativo!!", int(numero)));
        LServer.reset();
    }
    return true;
}

void TOrvalis_Servidor::ServiceStop() {
    SalvarLog("Parando Servidor...");
    ServidorParando = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    if (LServer) LServer->Parar();
    if (trabalhadores_) trabalhadores_->Parar();
    if (sessoes_) sessoes_->EncerrarTodas();
    SalvarLog("Servidor Parado!");
}

}  // namespace orvalis
