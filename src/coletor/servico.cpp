#include "coletor/servico.hpp"

#include "coletor/walk.hpp"
#include "common/avisos_systemd.hpp"
#include "common/banco.hpp"
#include "common/parametros.hpp"
#include "common/texto.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <set>
#include <thread>

namespace orvalis {

namespace {

// The five columns of the FiberHome ONU tables, each walked from its own OID up to the next
// column's, in the order of ColunaOnu.
struct Walk {
    const char* primeiroOid;
    const char* ultimoOid;
    const char* etiqueta;  // name of the raw output file
};
constexpr std::array<Walk, kColunas> kWalks{{
    {"1.3.6.1.4.1.5875.800.3.10.1.1.10", "1.3.6.1.4.1.5875.800.3.10.1.1.11", "serial"},
    {"1.3.6.1.4.1.5875.800.3.10.1.1.11", "1.3.6.1.4.1.5875.800.3.10.1.1.12", "online"},
    {"1.3.6.1.4.1.5875.800.3.10.1.1.12", "1.3.6.1.4.1.5875.800.3.10.1.1.13", "sv"},
    {"1.3.6.1.4.1.5875.800.3.10.1.1.13", "1.3.6.1.4.1.5875.800.3.10.1.1.14", "hv"},
    {"1.3.6.1.4.1.5875.800.3.9.3.3.1.6", "1.3.6.1.4.1.5875.800.3.9.3.3.1.7", "sinal"},
}};

constexpr size_t kTamanhoMaxLog = 4000;
// Rows written at a time while the walks run.
constexpr size_t kLoteGravacao = 250;

// An OLT address as part of a file name: anything but letters, digits, '.', ':' and '-' becomes '_'.
std::string ParaNomeArquivo(std::string_view texto) {
    std::string r;
    for (char c : texto.substr(0, 64))
        r += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-') ? c : '_';
    return r;
}

// This collector as the other collectors of the database see it: "host:pid:random". The random
// part keeps apart two processes that get the same pid (a restart, containers on one host).
std::string MarcaColetor() {
    char host[128] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::random_device aleatorio;
    return std::string(host) + ":" + std::to_string(::getpid()) + ":" + Formatar("%08x", unsigned(aleatorio()));
}

std::string HoraArquivo() {  // hhmmss
    std::string h = HoraLocal();
    std::erase(h, ':');
    return h;
}

}  // namespace

TOrvalis_Coletor::TOrvalis_Coletor(Instalacao instalacao, bool debug)
    : instalacao_(std::move(instalacao)), debug_(debug), log_(instalacao_.Log("coletor.log")) {}

TOrvalis_Coletor::~TOrvalis_Coletor() = default;

void TOrvalis_Coletor::SalvarLog(const std::string& log, bool debug) {
    if (debug && !debug_) return;
    // Names and messages from the database or a device stay on their one line: control
    // characters are written as \xNN, and the line is cut.
    std::string linha;
    for (char c : log.size() > kTamanhoMaxLog ? std::string(PrimeirosCaracteres(log, kTamanhoMaxLog)) + "…" : log) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) linha += Formatar("\\x%02X", static_cast<unsigned char>(c));
        else linha += c;
    }
    log_.Salvar(linha);
}

void TOrvalis_Coletor::SalvaDadosColetados(const std::string& nome, const std::string& host, const std::string& conteudo) {
    if (!debug_) return;
    // The OLT's address is part of the name: OLTs collected at the same second keep their own files.
    const auto arquivo = instalacao_.PastaLogs() / "coletas" / (nome + HoraArquivo() + "-" + ParaNomeArquivo(host) + ".log");
    std::ofstream f(arquivo, std::ios::binary | std::ios::trunc);
    if (f) f << conteudo;
}

bool TOrvalis_Coletor::ServiceStart() {
    SalvarLog("Modo debug ativado", true);
    SalvarLog("Iniciando serviço...", true);
    try {
        Parametros parametros(instalacao_.Parametros());
        if (parametros.Existe()) parametros.Carregar();
        config_ = LerConfiguracaoColetor(instalacao_, parametros);
        codePage_ = CodePage(config_.codePage);
    } catch (const std::exception& e) {
        SalvarLog(std::string("Erro ao ler arquivo de parâmetros: ") + e.what());
        ocioso_ = true;
        FStatusParado = false;
        return true;
    }
    SalvarLog("Abrindo banco de dados", true);
    try {
        if (config_.backend == "firebird") PrepararFirebird(instalacao_);
        BancoDados = AbrirSessao(config_.backend, config_.conexao);
        marca_ = MarcaColetor();
        concessoes_ = std::make_unique<ConcessoesOlts>(AbrirSessao(config_.backend, config_.conexao), marca_, config_.concessao);
    } catch (const std::exception& e) {
        SalvarLog(std::string("Erro ao abrir base de dados: ") + e.what());
        return false;
    }
    // Collectors sharing the database divide the OLTs through these tables: without them two
    // collectors would walk every OLT and write its rows twice.
    try {
        concessoes_->Conferir();
    } catch (const std::exception& e) {
        SalvarLog(std::string("Erro ao ler as concessões das OLTs (o banco precisa das tabelas COLETOR_CONCESSOES e "
                              "COLETORES_ATIVOS: versão 3.6.6, ou db/coletor-mysql.sql no MySQL): ") + e.what());
        return false;
    }
    SalvarLog("Banco de dados aberto com sucesso!", true);
    if (config_.portaMetricas > 0) {
        // loopback only, unless a token lets others in
        try {
            servidorMetricas_ = std::make_unique<metricas::ServidorMetricas>(
                config_.tokenMetricas.empty() ? "127.0.0.1" : "", config_.portaMetricas, config_.tokenMetricas,
                [this] { return metricas_.Expor(); });
        } catch (const std::exception& e) {
            SalvarLog(std::string("Erro ao abrir a porta de métricas: ") + e.what());
        }
    }
    vigia_ = systemd::IntervaloVigia().count() > 0;
    FStatusParado = false;
    SalvarLog("Serviço iniciado!");
    return true;
}

void TOrvalis_Coletor::ServiceStop() {
    systemd::Parando();
    FStatusParado = true;
    SalvarLog("Serviço parado!");
    std::lock_guard trava(esperaMutex_);
    espera_.notify_all();
}

void TOrvalis_Coletor::ServiceExecute() {
    // This collector's presence and leases renewed at a quarter of their length, during the runs
    // (a long walk keeps its OLT) and between them, until the service stops.
    std::mutex mutexRenovacao;
    std::condition_variable fimRenovacao;
    bool fim = false;
    std::thread renovacao;
    if (concessoes_)
        renovacao = std::thread([&] {
            const auto intervalo = std::max<std::chrono::milliseconds>(std::chrono::seconds(1), config_.concessao / 4);
            std::unique_lock trava(mutexRenovacao);
            while (!fimRenovacao.wait_for(trava, intervalo, [&] { return fim; })) {
                trava.unlock();
                try {
                    concessoes_->RenovarTodas();
                } catch (const std::exception& e) {
                    SalvarLog(std::string("Erro ao renovar as concessões das OLTs: ") + MensagemSemValores(e));
                }
                trava.lock();
            }
        });
    while (!Parado()) {
        {
            std::unique_lock trava(esperaMutex_);
            if (espera_.wait_for(trava, std::chrono::seconds(1), [this] { return Parado(); })) break;
        }
        // the loop that would stop if the service hung; a run pings again after each OLT, and an
        // OLT takes at most limite_walk_s plus its write (the unit's WatchdogSec allows for it)
        if (vigia_) systemd::Vivo();
        tmColetaTimer();
    }
    if (!renovacao.joinable()) return;
    {
        std::lock_guard trava(mutexRenovacao);
        fim = true;
    }
    fimRenovacao.notify_all();
    renovacao.join();
    // No run is in progress any more: the other collectors take this one's OLTs at their next run
    // instead of after the leases expire.
    try {
        concessoes_->LiberarTodas();
    } catch (const std::exception& e) {
        SalvarLog(std::string("Erro ao liberar as concessões das OLTs: ") + MensagemSemValores(e));
    }
}

void TOrvalis_Coletor::tmColetaTimer() {
    if (Parado() || ocioso_) return;
    if (contador_ > 0) {
        --contador_;
        return;
    }
    ExecutarColeta();
    contador_ = 5;
}

bool TOrvalis_Coletor::Reconectar(soci::session& sessao) {
    if (sessao.is_connected()) return true;
    try {
        Reabrir(sessao);
        return true;
    } catch (const std::exception& e) {
        SalvarLog(std::string("Erro ao abrir base de dados: ") + e.what());
        return false;
    }
}

void TOrvalis_Coletor::ExecutarColeta() {
    if (!Reconectar(*BancoDados)) return;
    std::vector<OltColeta> olts;
    ConcessoesOlts::Situacao situacao;
    try {
        // Read afresh at each run: an OLT assigned or taken away since the last one counts now.
        olts = ListarOltsColeta(*BancoDados);
        situacao = concessoes_->Anunciar();
    } catch (const std::exception& e) {
        SalvarLog(std::string("Erro #0003:") + e.what());
        return;
    }
    // This collector's share of the OLTs: the collectors alive divide them, each keeping the ones
    // it already holds (first in the order, so it renews them before taking others) and giving up
    // those beyond its share, which a collector started later then takes. Two that counted each
    // other late both take too many at first, and give the excess up at the next run.
    const size_t cota = (olts.size() + situacao.coletores - 1) / situacao.coletores;
    const auto fimMinhas = std::stable_partition(olts.begin(), olts.end(), [&](const OltColeta& o) { return situacao.minhas.count(o.ip) > 0; });
    const size_t minhas = size_t(fimMinhas - olts.begin());
    std::set<std::string> sobrando(situacao.minhas);  // held but no longer assigned, or beyond the share
    for (size_t i = 0; i < std::min(minhas, cota); ++i) sobrando.erase(olts[i].ip);
    for (const std::string& ip : sobrando) {
        try {
            concessoes_->Liberar(ip);
        } catch (const std::exception& e) {
            SalvarLog(std::string("Erro ao liberar a concessão de ") + ip + ": " + MensagemSemValores(e));
        }
    }
    SalvarLog(Formatar("Coleta iniciada: %zu OLT(s), %zu coletor(es), parte deste: %zu", olts.size(), situacao.coletores, cota), true);
    // Each OLT collected at once writes on its own connection: its transaction stays open while
    // its walks run.
    const size_t quantos = std::min<size_t>(size_t(config_.oltsEmParalelo), olts.size());
    std::vector<soci::session*> sessoes{BancoDados.get()};
    if (outrasConexoes_.size() + 1 < quantos) outrasConexoes_.resize(quantos - 1);
    for (size_t i = 0; i + 1 < quantos; ++i) {
        try {
            if (!outrasConexoes_[i]) outrasConexoes_[i] = AbrirSessao(config_.backend, config_.conexao);
            else if (!Reconectar(*outrasConexoes_[i])) break;
            sessoes.push_back(outrasConexoes_[i].get());
        } catch (const std::exception& e) {
            SalvarLog(std::string("Erro ao abrir base de dados: ") + e.what());
            break;
        }
    }
    const auto inicio = std::chrono::steady_clock::now();
    std::atomic<size_t> proxima{0}, coletadas{0}, falhas{0}, deOutros{0};
    std::mutex mutexTomadas;
    std::set<std::string> ipsTomados;
    // An OLT this collector did not hold is taken only while its share has room, decided and
    // taken under one lock: OLTs run in parallel that each checked a count before taking would
    // both take the last place, every run again, and the division would never even out. (The
    // leases' own session already takes them one at a time.)
    const size_t proprias = std::min(minhas, cota);
    std::mutex mutexNovas;
    size_t novas = 0;  // under mutexNovas
    auto tomar = [&](size_t i) {
        if (i < proprias) return concessoes_->Tomar(olts[i].ip);
        std::lock_guard trava(mutexNovas);
        if (novas >= cota - proprias) return false;
        const bool tomada = concessoes_->Tomar(olts[i].ip);
        if (tomada) ++novas;
        return tomada;
    };
    auto trabalhador = [&](soci::session* sessao) {
        for (size_t i; !Parado() && (i = proxima++) < olts.size();) {
            // Its lease first, committed before the walks start: an OLT another collector holds
            // is left to it, and so are the others once this collector has its share.
            bool tomada = false;
            try {
                tomada = tomar(i);
            } catch (const std::exception& e) {
                SalvarLog(std::string("Erro #0003:") + e.what());
                ++falhas;
                continue;
            }
            if (!tomada) {
                ++deOutros;
                SalvarLog("OLT com outro coletor: " + olts[i].ip, true);
                continue;
            }
            {
                std::lock_guard trava(mutexTomadas);
                ipsTomados.insert(olts[i].ip);
            }
            SalvarLog("Concessão de " + olts[i].ip + " tomada por " + marca_, true);
            bool ok = false;
            try {  // ColetarOlt logs its own failures; this catches what the system refuses (threads, memory)
                ok = ColetarOlt(olts[i], *sessao);
            } catch (const std::exception& e) {
                SalvarLog(std::string("Erro #0003:") + e.what());
            }
            ++(ok ? coletadas : falhas);
            if (vigia_) systemd::Vivo();
            SalvarLog("Fim da coleta de " + olts[i].ip, true);
        }
    };
    std::vector<std::thread> outros;
    for (size_t i = 1; i < sessoes.size(); ++i) outros.emplace_back(trabalhador, sessoes[i]);
    trabalhador(sessoes[0]);
    for (auto& t : outros) t.join();
    if (Parado()) return;  // an interrupted run is no run
    // the series of the OLTs left to other collectors go with the ones no longer assigned
    metricas_.CicloConcluido(std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count(), coletadas, falhas,
                             deOutros, ipsTomados);
}

bool TOrvalis_Coletor::ColetarOlt(const OltColeta& olt, soci::session& sessao) {
    const std::string alvo = olt.nome + "(" + olt.ip + ")";
    const auto inicio = std::chrono::steady_clock::now();
    double segundosWalk = 0;
    bool coletada = false;
    // the OLT's outcome for the metrics, however this function ends
    struct Desfecho {
        TOrvalis_Coletor& c;
        const std::string& ip;
        double& walk;
        bool& ok;
        ~Desfecho() {
            if (!ok && !c.Parado()) c.metricas_.OltFalhou(ip, walk);
        }
    } desfecho{*this, olt.ip, segundosWalk, coletada};
    MetricasColetor::Niveis niveis;
    SalvarLog("Coletando dados de: " + alvo, true);

    // The five walks at once, each thread starting its child and reading its output into the
    // rows; the rows whose five values have arrived are written while the walks go on, in the
    // transaction that replaces the OLT's rows.
    const auto trawlix = instalacao_.PastaExecutavel() / "trawlix";
    MontagemOnus montagem(codePage_);
    std::array<ResultadoWalk, kColunas> walks;
    std::array<std::string, kColunas> brutas;  // the raw outputs, kept in debug mode only
    std::vector<std::jthread> tarefas;  // joined however this function ends
    for (size_t i = 0; i < kColunas; ++i)
        tarefas.emplace_back([&, i] {
            walks[i] = ExecutarWalk(
                trawlix, ArgumentosWalk(olt.ip, config_.portaSnmp, olt.community, kWalks[i].primeiroOid, kWalks[i].ultimoOid),
                instalacao_.PastaExecutavel(), config_.limiteWalk, FStatusParado,
                [&](std::string_view pedaco) {
                    if (debug_) brutas[i].append(pedaco);
                    montagem.Receber(i, pedaco);
                });
            montagem.Terminar(i);
        });

    SubstituicaoOnus substituicao(
        sessao, olt.ip, [&] { SalvarLog("Deletando registro(s) de " + alvo, true); },
        [&] { SalvarLog("Registro deletados!", true); });
    std::string erroGravacao;
    for (std::vector<OnuColetada> lote; !(lote = montagem.Aguardar(kLoteGravacao)).empty();) {
        if (!erroGravacao.empty()) continue;  // the walks still end before the failure is logged
        niveis.Somar(lote);
        try {
            if (!substituicao.Inserir(lote, FStatusParado)) erroGravacao = "parado";
        } catch (const std::exception& e) {
            erroGravacao = e.what();
        }
    }
    tarefas.clear();
    segundosWalk = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();

    if (Parado()) {
        // The stop killed the walks still running; nothing of this OLT is written.
        if (std::any_of(walks.begin(), walks.end(), [](const ResultadoWalk& w) { return !w.concluido; }))
            SalvarLog("Coleta interrompida: " + alvo, true);
        return false;
    }
    SalvarLog("Dados coletados de: " + alvo, true);
    for (size_t i = 0; i < kColunas; ++i) SalvaDadosColetados(kWalks[i].etiqueta, olt.ip, brutas[i]);
    if (const std::string erro = montagem.Erro(); !erro.empty() || !erroGravacao.empty()) {
        SalvarLog("Erro #0003:" + (erro.empty() ? erroGravacao : erro));
        return false;
    }

    // A walk that did not finish, or lost an answer half-way, would store ONUs with missing
    // values: the OLT keeps its previous rows instead (the transaction is rolled back).
    bool falhou = false;
    for (size_t i = 0; i < kColunas; ++i)
        if (!walks[i].concluido) {
            SalvarLog("Erro #0002:" + walks[i].erro + " (" + alvo + ", " + kWalks[i].etiqueta + ")");
            falhou = true;
        }
    if (falhou) return false;
    if (montagem.IndicesSerial() > 0)
        for (size_t i = 0; i < kColunas; ++i)
            if (montagem.Falhou(i)) {
                SalvarLog(std::string("Erro #0002:walk incompleto (") + alvo + ", " + kWalks[i].etiqueta + ")");
                return false;
            }

    try {
        const std::vector<OnuColetada> restantes = montagem.Restantes();
        niveis.Somar(restantes);
        if (!substituicao.Inserir(restantes, FStatusParado)) return false;
        substituicao.Concluir([&](const ResultadoGravacao& r) {
            // The lease renewed (committed apart) right before the rows are: an OLT another
            // collector took over meanwhile (this one lost the database longer than a lease lasts)
            // keeps the rows that collector writes, and a renewed lease outlasts this commit.
            if (!concessoes_->Renovar(olt.ip)) throw std::runtime_error("concessão da OLT tomada por outro coletor");
            SalvarLog(Formatar("Resultado da Coleta: %zu registros, %zu onlines, %zu offlines", r.registros, r.onlines, r.offlines),
                      true);
        });
    } catch (const ErroCommit& e) {
        SalvarLog(std::string("Erro ao da commit no banco de dados: ") + e.what());
        return false;
    } catch (const std::exception& e) {
        SalvarLog(std::string("Erro #0003:") + e.what());
        return false;
    }
    const ResultadoGravacao& r = substituicao.Resultado();
    metricas_.OltColetada(olt.ip, segundosWalk, r.registros, r.onlines, r.offlines, std::move(niveis));
    coletada = true;
    return true;
}

}  // namespace orvalis
