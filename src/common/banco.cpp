#include "common/banco.hpp"

#include "common/consultas_guardadas.hpp"
#include "common/texto.hpp"

#include <ibase.h>
#include <soci/firebird/soci-firebird.h>
#include <soci/mysql/soci-mysql.h>
#include <soci/odbc/soci-odbc.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>

namespace fs = std::filesystem;

namespace orvalis {

void PrepararFirebird(const Instalacao& instalacao) {
    const fs::path conf = instalacao.PastaFirebird() / "firebird.conf";
    std::error_code ec;
    if (!fs::is_regular_file(conf, ec))
        throw std::runtime_error("configuração do Firebird não encontrada: " + conf.string());
    fs::create_directories(instalacao.PastaLockFirebird(), ec);
    if (ec) throw std::runtime_error("pasta de travas do Firebird inacessível: " + instalacao.PastaLockFirebird().string());
    ::setenv("FIREBIRD", instalacao.PastaFirebird().c_str(), 1);
    ::setenv("FIREBIRD_LOCK", instalacao.PastaLockFirebird().c_str(), 1);
}

namespace {
// Quotes a value for the SOCI connection string ("name=value" pairs separated by spaces).
std::string ValorConexao(const std::string& v) {
    if (v.find_first_of(" '\"\\") == std::string::npos && !v.empty()) return v;
    std::string r = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\') r += '\\';
        r += c;
    }
    return r + "'";
}

std::string MensagemFirebird(const ISC_STATUS* status) {
    std::string msg;
    char buf[1024];
    const ISC_STATUS* p = status;
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!msg.empty()) msg += "\n";
        msg += buf;
    }
    return msg;
}
}  // namespace

std::string ConexaoFirebird(const std::string& banco, const std::string& usuario, const std::string& senha) {
    return "service=" + ValorConexao(banco) + " user=" + ValorConexao(usuario) + " password=" + ValorConexao(senha) +
           " charset=UTF8";
}

std::string ConexaoMySql(const std::string& host, int porta, const std::string& usuario, const std::string& senha,
                         const std::string& banco, const TemposBanco& tempos) {
    std::string c = "host=" + ValorConexao(host) + " user=" + ValorConexao(usuario) + " password=" + ValorConexao(senha);
    if (!banco.empty()) c += " dbname=" + ValorConexao(banco);
    c += " charset=utf8mb4";
    if (porta > 0) c += " port=" + std::to_string(porta);
    // The client counts connect_timeout up to the server's greeting, so a peer that accepts and
    // never speaks is given up on in that time too.
    return c + " connect_timeout=" + std::to_string(std::max(1, tempos.conectar)) +
           " read_timeout=" + std::to_string(std::max(1, tempos.consulta)) +
           " write_timeout=" + std::to_string(std::max(1, tempos.escrita));
}

std::string ConexaoOdbcComTempos(const std::string& conexao, const TemposBanco& tempos) {
    // Placed first: for a keyword given twice the driver manager keeps the later value.
    return "DMConnAttr={SQL_ATTR_LOGIN_TIMEOUT=" + std::to_string(std::max(1, tempos.conectar)) +
           "};DMStmtAttr={SQL_ATTR_QUERY_TIMEOUT=" + std::to_string(std::max(1, tempos.consulta)) + "};" + conexao;
}

void CriarBancoFirebird(const std::string& banco, const std::string& usuario, const std::string& senha) {
    auto aspas = [](const std::string& s) {
        std::string r = "'";
        for (char c : s) r += (c == '\'') ? std::string("''") : std::string(1, c);
        return r + "'";
    };
    std::string sql = "CREATE DATABASE " + aspas(banco) + " USER " + aspas(usuario) + " PASSWORD " + aspas(senha) +
                      " PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8";
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr))
        throw std::runtime_error(MensagemFirebird(status));
    isc_detach_database(status, &db);
}

void EncerrarFirebird() { fb_shutdown(0, fb_shutrsn_app_stopped); }

std::unique_ptr<soci::session> AbrirSessao(std::string_view backend, const std::string& conexao) {
    if (backend == "firebird") return std::make_unique<soci::session>(soci::firebird, conexao);
    if (backend == "mysql") return std::make_unique<soci::session>(soci::mysql, conexao);
    if (backend == "odbc") return std::make_unique<soci::session>(soci::odbc, conexao);
    if (backend == "sqlite3") return std::make_unique<soci::session>(soci::sqlite3, conexao);
    throw std::invalid_argument("banco de dados desconhecido: " + std::string(backend));
}

namespace {

std::tm ParaTm(const DataHora& d) {
    std::string t = d.Texto();  // yyyy-mm-ddThh:nn:ss.zzz
    std::tm tm{};
    tm.tm_year = std::atoi(t.substr(0, 4).c_str()) - 1900;
    tm.tm_mon = std::atoi(t.substr(5, 2).c_str()) - 1;
    tm.tm_mday = std::atoi(t.substr(8, 2).c_str());
    tm.tm_hour = std::atoi(t.substr(11, 2).c_str());
    tm.tm_min = std::atoi(t.substr(14, 2).c_str());
    tm.tm_sec = std::atoi(t.substr(17, 2).c_str());
    return tm;
}

// Keeps bound values alive, at stable addresses, for the life of the statement; a statement kept
// prepared is run again with new values of the same types written into the same places.
struct Vinculos {
    std::deque<int> inteiros;
    std::deque<long long> longos;
    std::deque<double> reais;
    std::deque<std::string> textos;
    std::deque<std::tm> datas;
    std::deque<soci::indicator> indicadores;
    std::vector<void*> lugares;  // where each parameter's value lives, by position

    void Vincular(soci::details::prepare_temp_type& p, const ParametrosSql& parametros) {
        for (const Valor& v : parametros) {
            auto& ind = indicadores.emplace_back(soci::i_ok);
            void* lugar = nullptr;
            if (std::holds_alternative<std::monostate>(v)) {
                ind = soci::i_null;
                p, soci::use(textos.emplace_back(), ind);
            } else if (auto* i = std::get_if<int32_t>(&v)) {
                p, soci::use(*static_cast<int*>(lugar = &inteiros.emplace_back(*i)), ind);
            } else if (auto* l = std::get_if<int64_t>(&v)) {
                p, soci::use(*static_cast<long long*>(lugar = &longos.emplace_back(*l)), ind);
            } else if (auto* d = std::get_if<double>(&v)) {
                p, soci::use(*static_cast<double*>(lugar = &reais.emplace_back(*d)), ind);
            } else if (auto* b = std::get_if<bool>(&v)) {
                p, soci::use(*static_cast<int*>(lugar = &inteiros.emplace_back(*b ? 1 : 0)), ind);
            } else if (auto* s = std::get_if<std::string>(&v)) {
                p, soci::use(*static_cast<std::string*>(lugar = &textos.emplace_back(*s)), ind);
            } else if (auto* dh = std::get_if<DataHora>(&v)) {
                p, soci::use(*static_cast<std::tm*>(lugar = &datas.emplace_back(ParaTm(*dh))), ind);
            }
            lugares.push_back(lugar);
        }
    }

    // New values for a statement bound by Vincular to values of the same types (see Assinatura).
    void Atualizar(const ParametrosSql& parametros) {
        for (size_t i = 0; i < parametros.size(); ++i) {
            const Valor& v = parametros[i];
            void* lugar = lugares[i];
            if (auto* n = std::get_if<int32_t>(&v)) *static_cast<int*>(lugar) = *n;
            else if (auto* l = std::get_if<int64_t>(&v)) *static_cast<long long*>(lugar) = *l;
            else if (auto* d = std::get_if<double>(&v)) *static_cast<double*>(lugar) = *d;
            else if (auto* b = std::get_if<bool>(&v)) *static_cast<int*>(lugar) = *b ? 1 : 0;
            else if (auto* s = std::get_if<std::string>(&v)) *static_cast<std::string*>(lugar) = *s;
            else if (auto* dh = std::get_if<DataHora>(&v)) *static_cast<std::tm*>(lugar) = ParaTm(*dh);
        }
    }
};

TipoCampo TipoDe(soci::data_type t) {
    switch (t) {
        case soci::dt_integer: return TipoCampo::Inteiro;
        case soci::dt_long_long:
        case soci::dt_unsigned_long_long: return TipoCampo::Inteiro64;
        case soci::dt_double: return TipoCampo::Real;
        case soci::dt_date: return TipoCampo::DataHora;
        default: return TipoCampo::Texto;
    }
}

Valor LerCelula(const soci::row& r, size_t i) {
    if (r.get_indicator(i) == soci::i_null) return {};
    switch (r.get_properties(i).get_data_type()) {
        case soci::dt_integer: return static_cast<int32_t>(r.get<int>(i));
        case soci::dt_long_long: return static_cast<int64_t>(r.get<long long>(i));
        case soci::dt_unsigned_long_long: return static_cast<int64_t>(r.get<unsigned long long>(i));
        case soci::dt_double: return r.get<double>(i);
        case soci::dt_date: {
            std::tm tm = r.get<std::tm>(i);
            return DataHora::De(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        }
        case soci::dt_string:
        case soci::dt_xml:
        case soci::dt_blob:
        default: return r.get<std::string>(i);
    }
}

}  // namespace

namespace {

// A statement the database refused: what() names the statement by the start of its text and
// carries the engine's message, never the values bound to it.
struct ErroBanco : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a failed statement may say about itself: the start of its text (every caller value is a
// bound parameter, so the text holds none) and the engine's own message. The bound values
// (which SOCI adds to what() and which include scrambled passwords and API keys) and the key
// value the engine quotes on a constraint violation stay out: the text reaches the log.
[[noreturn]] void FalhaComando(const std::string& sql, const soci::soci_error& e) {
    std::string nome;
    for (char c : sql) {
        bool branco = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (branco) {
            if (!nome.empty() && nome.back() != ' ') nome += ' ';
        } else {
            nome += c;
        }
        if (nome.size() >= 60) {
            nome += "...";
            break;
        }
    }
    std::string mensagem = e.get_error_message();
    for (const char* corte : {"Problematic key value", "with :", "while executing"})
        if (size_t p = mensagem.find(corte); p != std::string::npos) mensagem.erase(p);
    while (!mensagem.empty() && (mensagem.back() == ' ' || mensagem.back() == '\n' || mensagem.back() == '\r' ||
                                 mensagem.back() == '-'))
        mensagem.pop_back();
    throw ErroBanco("[" + nome + "] " + mensagem);
}

// A statement kept prepared on a pool connection, with the places its values are bound to.
struct Preparado {
    Vinculos vinculos;
    soci::row linha;
    std::unique_ptr<soci::statement> st;
    bool firebird = false;  // prepared on a Firebird connection
};

// Frees the statement's handle while its connection is open. When Firebird cannot free it (the
// connection is gone, and the handle with it), the handle is forgotten, so the statement's
// destructor, which would try again and raise, frees the rest. Other libraries do not fail here;
// if one did, the statement would be left alone rather than end the process.
void Liberar(std::unique_ptr<Preparado>& p) {
    try {
        p->st->clean_up();
    } catch (...) {
        if (!p->firebird || !p->st->get_backend()) return (void)p.release();
        // the library exports no typeinfo: the backend's kind is the one recorded at preparation
        static_cast<soci::firebird_statement_backend*>(p->st->get_backend())->stmtp_ = 0;
    }
    p.reset();
}

// Statements that read or change rows, worth keeping: the ones a call runs again and again.
// Schema changes are not kept (a prepared statement holds a lock on the objects it names).
bool Guardavel(const std::string& sql) {
    size_t i = sql.find_first_not_of(" \t\r\n(");
    if (i == std::string::npos) return false;
    for (std::string_view palavra : {"select", "with", "insert", "update", "delete", "merge"})
        if (sql.size() - i > palavra.size() && IgualSemCaixa(std::string_view(sql).substr(i, palavra.size()), palavra) &&
            !std::isalnum(static_cast<unsigned char>(sql[i + palavra.size()])))
            return true;
    return false;
}

}  // namespace

// The statements kept prepared on one pool connection, by text and by the types of their values
// (a value's type decides how it is bound). Only the lease holding the connection touches them.
class PreparadosConexao {
public:
    ~PreparadosConexao() { Esquecer(); }

    // The statement prepared on first use; later uses get the new values written in place.
    Preparado& Obter(soci::session& sessao, const std::string& sql, const ParametrosSql& parametros, bool comLinhas) {
        std::string chave(1, comLinhas ? 'L' : 'E');
        for (const Valor& v : parametros) chave += char('a' + v.index());
        chave += '\n';
        chave += sql;
        auto it = mapa_.find(chave);
        if (it != mapa_.end()) {
            it->second->vinculos.Atualizar(parametros);
            return *it->second;
        }
        if (mapa_.size() >= kMaximo) Esquecer();
        auto p = std::make_unique<Preparado>();
        p->firebird = sessao.get_backend_name() == "firebird";
        soci::details::prepare_temp_type preparo = (sessao.prepare << sql);
        if (comLinhas) preparo, soci::into(p->linha);
        p->vinculos.Vincular(preparo, parametros);
        p->st = std::make_unique<soci::statement>(preparo);
        return *mapa_.emplace(std::move(chave), std::move(p)).first->second;
    }

    // Drops one statement (after it failed: it is prepared again next time).
    void Esquecer(const Preparado& p) {
        for (auto it = mapa_.begin(); it != mapa_.end(); ++it)
            if (it->second.get() == &p) {
                Liberar(it->second);
                mapa_.erase(it);
                return;
            }
    }

    // Frees every statement; called before the connection closes.
    void Esquecer() {
        for (auto& [chave, p] : mapa_) Liberar(p);
        mapa_.clear();
    }

    size_t Quantidade() const { return mapa_.size(); }

private:
    static constexpr size_t kMaximo = 256;
    std::unordered_map<std::string, std::unique_ptr<Preparado>> mapa_;
};

namespace {

// The pool connections this thread holds now, with their kept statements: a statement run on
// one of them is prepared once per connection instead of on every call.
thread_local std::vector<std::pair<const soci::session*, PreparadosConexao*>> preparadosDaThread;

PreparadosConexao* PreparadosDe(const soci::session& sessao) {
    for (auto& [s, p] : preparadosDaThread)
        if (s == &sessao) return p;
    return nullptr;
}

Tabela LerTabela(soci::statement& st, soci::row& linha, std::string nomeTabela) {
    st.execute(false);
    Tabela tabela(std::move(nomeTabela));
    bool colunasProntas = false;
    while (st.fetch()) {
        if (!colunasProntas) {
            for (size_t i = 0; i < linha.size(); ++i)
                tabela.AdicionarColuna(linha.get_properties(i).get_name(), TipoDe(linha.get_properties(i).get_data_type()));
            colunasProntas = true;
        }
        size_t l = tabela.Adicionar();
        for (size_t i = 0; i < linha.size(); ++i) tabela.Definir(l, i, LerCelula(linha, i));
    }
    if (!colunasProntas) {
        // No row: the columns still come from the statement's description.
        for (size_t i = 0; i < linha.size(); ++i)
            tabela.AdicionarColuna(linha.get_properties(i).get_name(), TipoDe(linha.get_properties(i).get_data_type()));
    }
    return tabela;
}

// A schema change has no row count to ask for (Firebird refuses the question): -1.
long long ExecutarComando(soci::statement& st, bool manipulaDados) {
    st.execute(true);
    return manipulaDados ? st.get_affected_rows() : -1;
}

// Runs `rodar` on the statement kept prepared for this connection, or on one prepared now.
template <class Rodar>
auto ComComando(soci::session& sessao, const std::string& sql, const ParametrosSql& parametros, bool comLinhas,
                Rodar rodar) {
    if (PreparadosConexao* preparados = PreparadosDe(sessao); preparados && Guardavel(sql)) {
        Preparado& p = preparados->Obter(sessao, sql, parametros, comLinhas);
        try {
            return rodar(*p.st, p.linha);
        } catch (...) {
            preparados->Esquecer(p);
            throw;
        }
    }
    soci::row linha;
    Vinculos vinculos;
    soci::details::prepare_temp_type preparo = (sessao.prepare << sql);
    if (comLinhas) preparo, soci::into(linha);
    vinculos.Vincular(preparo, parametros);
    soci::statement st(preparo);
    return rodar(st, linha);
}

}  // namespace

Tabela Consultar(soci::session& sessao, const std::string& sql, const ParametrosSql& parametros,
                 std::string nomeTabela) {
    try {
        return ComComando(sessao, sql, parametros, true,
                          [&](soci::statement& st, soci::row& linha) { return LerTabela(st, linha, std::move(nomeTabela)); });
    } catch (const soci::soci_error& e) {
        FalhaComando(sql, e);
    }
}

long long Executar(soci::session& sessao, const std::string& sql, const ParametrosSql& parametros) {
    try {
        const bool manipulaDados = Guardavel(sql);
        return ComComando(sessao, sql, parametros, false,
                          [&](soci::statement& st, soci::row&) { return ExecutarComando(st, manipulaDados); });
    } catch (const soci::soci_error& e) {
        FalhaComando(sql, e);
    }
}

Valor ValorUnico(soci::session& sessao, const std::string& sql, const ParametrosSql& parametros) {
    Tabela t = Consultar(sessao, sql, parametros);
    if (t.Vazia() || t.Colunas().empty()) return {};
    return t.Obter(0, 0);
}

namespace {

// SOCI's Firebird backend keeps the transaction handle private and starts a default read-write
// transaction whenever a statement finds none; the kept read-only transaction has to be placed
// in that same handle. An explicit instantiation may name a private member, which gives us its
// address without copying SOCI's layout.
struct EtiquetaTransacao {
    using tipo = isc_tr_handle soci::firebird_session_backend::*;
    friend tipo MembroTransacao(EtiquetaTransacao);
};
template <typename Etiqueta, typename Etiqueta::tipo Membro>
struct Acesso {
    friend typename Etiqueta::tipo MembroTransacao(Etiqueta) { return Membro; }
};
template struct Acesso<EtiquetaTransacao, &soci::firebird_session_backend::trhp_>;

isc_tr_handle* TransacaoFirebird(soci::session& sessao) {
    soci::details::session_backend* geral = sessao.get_backend();
    if (!geral || geral->get_backend_name() != "firebird") return nullptr;  // the library exports no typeinfo
    auto* b = static_cast<soci::firebird_session_backend*>(geral);
    return &(b->*MembroTransacao(EtiquetaTransacao{}));
}

void Verificar(const ISC_STATUS* status) {
    if (status[0] == 1 && status[1]) throw std::runtime_error(MensagemFirebird(status));
}

// Ends whatever transaction the connection has open.
void EncerrarTransacao(isc_tr_handle* tr, bool confirmar) {
    if (!*tr) return;
    ISC_STATUS_ARRAY status{};
    if (confirmar) isc_commit_transaction(status, tr);
    else isc_rollback_transaction(status, tr);
    Verificar(status);
    *tr = 0;
}

// Read-only, read committed, newest committed version of a row without waiting on writers.
void IniciarLeitura(soci::session& sessao, isc_tr_handle* tr) {
    static const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};
    auto* b = static_cast<soci::firebird_session_backend*>(sessao.get_backend());
    ISC_STATUS_ARRAY status{};
    isc_start_transaction(status, tr, 1, &b->dbhp_, static_cast<unsigned short>(sizeof tpb), tpb);
    Verificar(status);
}

thread_local int leasesDaThread = 0;

}  // namespace

void LeituraCurta(soci::session& sessao, const std::function<void()>& ler) {
    isc_tr_handle* tr = TransacaoFirebird(sessao);
    if (!tr) {
        sessao.begin();
        try {
            ler();
        } catch (...) {
            try {
                sessao.rollback();
            } catch (...) {
            }
            throw;
        }
        sessao.commit();
        return;
    }
    // A handle the engine refuses to end (the connection is gone) is let go all the same: left
    // in place, closing the session would try again inside SOCI's destructor, where a failure
    // cannot be caught.
    ISC_STATUS_ARRAY status{};
    auto soltar = [&](bool confirmar) {
        if (*tr) confirmar ? isc_commit_transaction(status, tr) : isc_rollback_transaction(status, tr);
        *tr = 0;
        Verificar(status);
    };
    soltar(false);
    IniciarLeitura(sessao, tr);
    try {
        ler();
    } catch (...) {
        ISC_STATUS_ARRAY ignorado{};
        isc_rollback_transaction(ignorado, tr);
        *tr = 0;
        throw;
    }
    soltar(true);
}

namespace {
// A transaction still open on a lost connection is let go before the connection is closed or
// opened again: SOCI would end it while closing, and that failure, inside a destructor, would end
// the process.
void SoltarTransacao(soci::session& sessao) {
    if (isc_tr_handle* tr = TransacaoFirebird(sessao); tr && *tr) {
        ISC_STATUS_ARRAY ignorado{};  // a lost connection refuses; the handle is let go all the same
        isc_rollback_transaction(ignorado, tr);
        *tr = 0;
    }
}
}  // namespace

void Reabrir(soci::session& sessao) {
    SoltarTransacao(sessao);
    sessao.reconnect();
}

void ConferirSemLeaseBanco() {
#ifndef NDEBUG
    if (leasesDaThread != 0)
        throw std::logic_error("conexão do banco retida durante a espera por um equipamento ou banco de gestão");
#endif
}

PoolBanco::PoolBanco(std::string backend, std::string conexao, size_t tamanho)
    : backend_(std::move(backend)),
      conexao_(std::move(conexao)),
      tamanho_(tamanho),
      pool_(tamanho),
      leituraAberta_(new std::atomic<bool>[tamanho]),
      guardadas_(std::make_unique<ConsultasGuardadas>()) {
    for (size_t i = 0; i < tamanho; ++i) {
        leituraAberta_[i] = false;
        preparados_.push_back(std::make_unique<PreparadosConexao>());
    }
}

PoolBanco::~PoolBanco() {
    for (auto& p : preparados_) p->Esquecer();  // while the connections are still open
    for (size_t i = 0; i < tamanho_; ++i) SoltarTransacao(pool_.at(i));  // none is leased any more
}

size_t PoolBanco::Arrendar() {
    size_t pos = 0;
    if (pool_.try_lease(pos, 0)) return pos;
    esperas_.fetch_add(1, std::memory_order_relaxed);
    return pool_.lease();
}

PoolBanco::Sessao PoolBanco::Obter() { return Sessao(*this, Arrendar(), false); }

PoolBanco::Sessao PoolBanco::ObterLeitura() { return Sessao(*this, Arrendar(), true); }

std::optional<PoolBanco::Sessao> PoolBanco::ObterLeituraAte(std::chrono::milliseconds limite) {
    size_t pos = 0;
    if (!pool_.try_lease(pos, int(limite.count()))) return std::nullopt;
    return Sessao(*this, pos, true);
}

size_t PoolBanco::EmUso() const { return emUso_.load(); }

size_t PoolBanco::Preparados(size_t posicao) const { return preparados_.at(posicao)->Quantidade(); }

void PoolBanco::Testar() const { AbrirSessao(backend_, conexao_)->close(); }

void PoolBanco::Fechar() {
    guardadas_->Esquecer();
    for (size_t i = 0; i < tamanho_; ++i) {
        size_t pos = pool_.lease();
        preparados_[pos]->Esquecer();
        // a transaction on a connection the engine already shut down cannot be ended: let it go
        // first, or closing would raise again from the session's destructor
        SoltarTransacao(pool_.at(pos));
        try {
            pool_.at(pos).close();
        } catch (...) {
        }
        leituraAberta_[pos] = false;
        pool_.give_back(pos);
    }
}

PoolBanco::Sessao::Sessao(PoolBanco& pool, size_t posicao, bool leitura)
    : pool_(&pool), posicao_(posicao), sessao_(&pool.pool_.at(posicao)), leitura_(leitura),
      excecoes_(std::uncaught_exceptions()) {
    try {
        if (!sessao_->get_backend()) {
            pool.leituraAberta_[posicao] = false;
            if (pool.backend_ == "firebird") sessao_->open(soci::firebird, pool.conexao_);
            else if (pool.backend_ == "mysql") sessao_->open(soci::mysql, pool.conexao_);
            else if (pool.backend_ == "odbc") sessao_->open(soci::odbc, pool.conexao_);
            else sessao_->open(soci::sqlite3, pool.conexao_);
        }
        if (isc_tr_handle* tr = TransacaoFirebird(*sessao_)) {
            std::atomic<bool>& aberta = pool.leituraAberta_[posicao];
            if (leitura && !aberta) {
                EncerrarTransacao(tr, false);  // the one SOCI starts on opening
                IniciarLeitura(*sessao_, tr);
                aberta = true;
            } else if (!leitura && aberta) {
                EncerrarTransacao(tr, true);  // the next statement starts a read-write one
                aberta = false;
            }
            preparadosDaThread.emplace_back(sessao_, pool.preparados_[posicao].get());
        }
    } catch (...) {
        pool.leituraAberta_[posicao] = false;
        pool.preparados_[posicao]->Esquecer();
        try {
            SoltarTransacao(*sessao_);
            sessao_->close();
        } catch (...) {
        }
        pool.pool_.give_back(posicao);
        throw;
    }
    ++pool.emUso_;
    ++leasesDaThread;
}

PoolBanco::Sessao::Sessao(Sessao&& outra) noexcept
    : pool_(outra.pool_), posicao_(outra.posicao_), sessao_(outra.sessao_), leitura_(outra.leitura_),
      excecoes_(outra.excecoes_) {
    outra.pool_ = nullptr;
}

void PoolBanco::Sessao::Commit() {
    if (isc_tr_handle* tr = TransacaoFirebird(*sessao_)) EncerrarTransacao(tr, true);  // no new one started
    else sessao_->commit();
}

PoolBanco::Sessao::~Sessao() {
    if (!pool_) return;
    for (auto it = preparadosDaThread.begin(); it != preparadosDaThread.end(); ++it)
        if (it->first == sessao_) {
            preparadosDaThread.erase(it);
            break;
        }
    try {
        if (isc_tr_handle* tr = TransacaoFirebird(*sessao_)) {
            std::atomic<bool>& aberta = pool_->leituraAberta_[posicao_];
            // A read lease left by an exception may have met a broken connection: end and restart
            // its transaction, which raises if the connection is gone.
            if (!leitura_ || !aberta || std::uncaught_exceptions() > excecoes_) {
                aberta = false;
                EncerrarTransacao(tr, false);
                IniciarLeitura(*sessao_, tr);
                aberta = true;
            }
        } else {
            sessao_->rollback();  // ends the snapshot, so the next lease sees fresh data
        }
    } catch (...) {
        pool_->leituraAberta_[posicao_] = false;
        pool_->preparados_[posicao_]->Esquecer();
        try {
            SoltarTransacao(*sessao_);
            sessao_->close();  // a broken connection is reopened by the next lease
        } catch (...) {
        }
    }
    --pool_->emUso_;
    --leasesDaThread;
    pool_->pool_.give_back(posicao_);
}

}  // namespace orvalis
