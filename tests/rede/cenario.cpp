#include "rede/cenario.hpp"

#include "common/texto.hpp"
#include "rede/cliente_rpc.hpp"
#include "rede/relatorio.hpp"
#include "support/ouvinte_ws.hpp"

#include <signal.h>
#include <sys/socket.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace orvalis::rede {

namespace json = boost::json;
using namespace std::chrono_literals;

namespace {

// A grant as the scenario made it: usuarios_olts.ID, its user, the OLT (position in the network).
struct Concessao {
    int id, usuario;
    // An index into the network, not a database key: Olt(olt).id is what grants are stored with,
    // Olt(olt).idNe what ListarONUs2 is asked for, and Olt(olt).ip what the collector's log and
    // rows carry.
    size_t olt;
};

// What the scenario knows of the system it changes; the clients and the invariants read it.
struct Modelo {
    // Guards senhas and concessoes, which the timeline writes while client threads read them. It
    // is not recursive, so DoUsuario and Atribuida must not be called with it held.
    std::mutex mutex;
    std::map<int, std::string> senhas;  // user id -> current password
    std::vector<Concessao> concessoes;
    std::set<size_t> oltsNoBanco;

    // Returns copies, so that the caller can make slow calls with them after the lock is gone. A
    // grant may therefore have been removed from the model by the time it is used.
    std::vector<Concessao> DoUsuario(int usuario) {
        std::lock_guard t(mutex);
        std::vector<Concessao> r;
        for (const auto& c : concessoes)
            if (c.usuario == usuario) r.push_back(c);
        return r;
    }
    bool Atribuida(size_t olt) {
        std::lock_guard t(mutex);
        for (const auto& c : concessoes)
            if (c.olt == olt) return true;
        return false;
    }
};

// Whether every OLT assigned is collected within two cycles and no removed one is walked:
// follows the collector's log (the start of each cycle, each OLT walked) and the rows it wrote.
class VigiaColetor {
public:
    VigiaColetor(RedeProvedor& rede, Modelo& modelo, Diario& diario) : rede_(rede), modelo_(modelo), diario_(diario) {}

    // From now on the OLT must show its agent's current values within two cycles.
    void Exigir(size_t olt, const std::string& porque) {
        // the cycles the log already shows began before the change: read them first, so that
        // only those that start after it are counted
        std::lock_guard l(leitura_);
        LerLog();
        std::lock_guard t(mutex_);
        exigencias_[olt] = {diario_.Agora(), 0, porque};
    }
    // From two cycles on, the OLT (by address) must not be walked.
    void Proibir(const std::string& ip) {
        std::lock_guard l(leitura_);
        LerLog();
        std::lock_guard t(mutex_);
        proibidas_[ip] = 0;
    }
    void Permitir(const std::string& ip) {
        std::lock_guard t(mutex_);
        proibidas_.erase(ip);
    }
    // A second collector runs on the same database (or no longer does). Both write one log, and
    // the second one's cycles walk none of the first one's OLTs: while it runs, no cycle start
    // is counted (what was logged before it started is read first, what it logged is read before
    // counting resumes).
    void OutroColetor(bool rodando) {
        std::lock_guard l(leitura_);
        LerLog();
        outroColetor_ = rodando;
    }
    // The collector restarted: cycles count anew.
    void Reiniciado() {
        std::lock_guard t(mutex_);
        for (auto& [o, e] : exigencias_) e.ciclos = 0;
        for (auto& [ip, c] : proibidas_) c = 0;
    }
    int Ciclos() const { return ciclos_; }

    // One look: new log lines, then the rows.
    void Olhar() {
        {
            // Held for the log only: the query in ConferirLinhas needs no reading position, and
            // Exigir and Proibir need not wait for it.
            std::lock_guard l(leitura_);
            LerLog();
        }
        ConferirLinhas();
    }
    // Expectations still open at the end (a run that ends within two cycles of one is not a fault).
    size_t Abertas() {
        std::lock_guard t(mutex_);
        return exigencias_.size();
    }

private:
    struct Exigencia {
        // Seconds on the Diario's clock, kept for the message; the deadline itself is counted in
        // cycles, not in time.
        double desde;
        int ciclos;
        std::string porque;
    };

    void LerLog() {
        std::ifstream f(rede_.Raiz() / "logs/coletor.log", std::ios::binary);
        f.seekg(std::streamoff(lido_));
        std::string novo((std::istreambuf_iterator<char>(f)), {});
        const size_t fim = novo.rfind('\n');
        if (fim == std::string::npos) return;
        lido_ += fim + 1;
        for (const std::string& linha : Dividir(novo.substr(0, fim), '\n')) {
            if (linha.find("Coleta iniciada") != std::string::npos && !outroColetor_) {
                ++ciclos_;
                std::vector<size_t> vencidas;
                {
                    std::lock_guard t(mutex_);
                    for (auto& [o, e] : exigencias_)
                        if (++e.ciclos >= 2) vencidas.push_back(o);
                    for (auto& [ip, c] : proibidas_) ++c;
                }
                for (size_t o : vencidas) Vencer(o);
            }
            const std::string marca = "Coletando dados de: ";
            if (size_t p = linha.find(marca); p != std::string::npos) {
                const size_t a = linha.rfind('('), b = linha.rfind(')');
                if (a == std::string::npos || b == std::string::npos || b < a) continue;
                const std::string ip = linha.substr(a + 1, b - a - 1);
                std::lock_guard t(mutex_);
                if (auto it = proibidas_.find(ip); it != proibidas_.end() && it->second >= 2)
                    diario_.Violou("OLT removida não é mais coletada", "o coletor ainda caminhou " + ip + " dois ciclos depois");
            }
        }
    }

    // The second cycle after the expectation began has started: the first one, which read the
    // OLT list after the change, has ended.
    void Vencer(size_t olt) {
        Exigencia e;
        {
            // The expectation is taken out under the lock and the database is asked without it, so
            // a slow query does not keep mutex_ from the other threads.
            std::lock_guard t(mutex_);
            auto it = exigencias_.find(olt);
            if (it == exigencias_.end()) return;
            e = it->second;
            exigencias_.erase(it);
        }
        const OltRede& o = rede_.Olt(olt);
        auto s = rede_.Banco().Obter();  // a snapshot: see the comment of ConferirLinhas
        // The smallest and the largest SV are enough to judge all the rows: in plain string order,
        // whatever lies between two values with the same prefix has that prefix too.
        Tabela t = Consultar(*s, "select count(*) as N, min(SV) as A, max(SV) as B from onus_snmp_coleta where IP_OLT = :ip", {o.ip});
        const long long n = t.Inteiro(0, "N");
        // The hyphen closes the number: generation 1 gives "G1-", which does not match a value of
        // generation 12, while a bare "G1" would.
        const std::string geracao = "G" + std::to_string(o.geracaoSnmp) + "-";
        // rfind(geracao, 0) == 0 means "begins with geracao". An OLT without rows is caught by the
        // count, as N is then 0.
        if (n != rede_.Tamanho().onusPorOlt || t.Texto(0, "A").rfind(geracao, 0) != 0 || t.Texto(0, "B").rfind(geracao, 0) != 0)
            diario_.Violou("OLT atribuída coletada em dois ciclos",
                           Formatar("%s (%s) %s em %.1f s: dois ciclos depois, %lld linhas (esperadas %d da geração %d)", o.nome.c_str(),
                                    o.ip.c_str(), e.porque.c_str(), e.desde, n, rede_.Tamanho().onusPorOlt, o.geracaoSnmp));
    }

    // Never two rows for one ONU of one OLT, nor an OLT half replaced (part of its rows, or rows
    // of two generations of its values).
    void ConferirLinhas() {
        // Read in a snapshot (the pool's short transaction), as the server reads these rows: a
        // read-committed statement on this engine reads each row at the moment it reaches it, so
        // a scan that crosses the collector's commit counts rows of both versions of an OLT.
        auto s = rede_.Banco().Obter();
        Tabela t = Consultar(*s,
                             "select IP_OLT, count(*) as N, count(distinct OID) as D, min(SV) as A, max(SV) as B "
                             "from onus_snmp_coleta group by IP_OLT");
        // An OLT without rows forms no group and so passes here; its absence is noticed by Vencer,
        // when an expectation for it falls due.
        for (size_t l = 0; l < t.Linhas(); ++l) {
            const std::string ip = t.Texto(l, "IP_OLT");
            const long long n = t.Inteiro(l, "N"), d = t.Inteiro(l, "D");
            // A repeated ONU shows as more rows than distinct OIDs, for example 65 rows for 64.
            if (n != d) diario_.Violou("uma linha por ONU", Formatar("%s tem %lld linhas para %lld ONUs", ip.c_str(), n, d));
            if (n != rede_.Tamanho().onusPorOlt)
                diario_.Violou("nenhuma OLT pela metade", Formatar("%s tem %lld linhas de %d", ip.c_str(), n, rede_.Tamanho().onusPorOlt));
            const std::string a = t.Texto(l, "A"), b = t.Texto(l, "B");
            // Compares what stands before the first hyphen: "G3-x" and "G4-y" give G3 and G4, so
            // the OLT's rows come from two generations.
            if (a.substr(0, a.find('-')) != b.substr(0, b.find('-')))
                diario_.Violou("nenhuma OLT pela metade", ip + " mistura gerações: " + a + " e " + b);
        }
    }

    RedeProvedor& rede_;
    Modelo& modelo_;
    Diario& diario_;
    std::mutex mutex_, leitura_;  // leitura_: the log's reading position
    std::map<size_t, Exigencia> exigencias_;
    std::map<std::string, int> proibidas_;  // address -> cycles started since removal
    size_t lido_ = 0;
    bool outroColetor_ = false;  // under leitura_
    // Atomic because the final report reads it through Ciclos without a lock.
    std::atomic<int> ciclos_{0};
};

bool TemCampo(const json::value& v, const char* nome) { return v.is_object() && v.as_object().contains(nome); }

// The rows of the first table of a container answer, as objects by column name.
std::vector<std::map<std::string, json::value>> Linhas(const json::value& ds) {
    // An answer without datasets or without a table gives an empty list, so callers must look at
    // the number of rows before they index it.
    std::vector<std::map<std::string, json::value>> r;
    if (!TemCampo(ds, "datasets")) return r;
    const auto& tabs = ds.at("datasets").as_array();
    if (tabs.empty()) return r;
    const auto& colunas = tabs[0].at("columns").as_array();
    for (const auto& linha : tabs[0].at("rows").as_array()) {
        std::map<std::string, json::value> m;
        // A row shorter than the column list simply lacks the last names. Asking the map for one
        // with [] then gives a null value, which is_int64 and Texto treat as absent.
        for (size_t c = 0; c < colunas.size() && c < linha.as_array().size(); ++c)
            m[std::string(colunas[c].at("name").as_string())] = linha.as_array()[c];
        r.push_back(std::move(m));
    }
    return r;
}

// Null, numbers and other kinds read as an empty string, which the callers take as "no key" or "no
// error text".
std::string Texto(const json::value& v) { return v.is_string() ? std::string(v.as_string()) : std::string(); }

// The parts of a run, shared by its threads.
struct Execucao {
    RedeProvedor& rede;
    const OpcoesCenario& opcoes;
    Diario& diario;
    Modelo modelo;
    EstadoServidor servidor;
    // Ends the loops of the client, liveness and sampling threads. They look at it between turns,
    // so a join can last as long as the call under way.
    std::atomic<bool> parar{false};
    std::atomic<bool> janelaTravada{false};  // calls hang on a silent OLT and database
    VigiaColetor coletor;
    // Written once, before the threads start, and only read after that, hence without a lock.
    std::string chaveAdmin;
    std::mutex mutexPresas;
    // Each of them holds a reference to this Execucao, and destroying a std::thread that is still
    // joinable ends the program, so they must be joined before it goes away.
    std::vector<std::thread> presas;  // calls made to hang, joined at the end

    Execucao(RedeProvedor& r, const OpcoesCenario& o, Diario& d) : rede(r), opcoes(o), diario(d), coletor(r, modelo, d) {}

    unsigned short Porta() const { return rede.PortaHttp(); }
};

// One user calling on and on: a random mix of what his grants and routers allow, each answer
// checked against the question it answers.
class Usuario {
public:
    Usuario(Execucao& x, int idUsuario, std::string login, unsigned semente)
        : x_(x), id_(idUsuario), login_(std::move(login)), cliente_(x.Porta(), x.diario, x.servidor), aleatorio_(semente) {}

    // An empty chave_ means logged out. UmaChamada empties it on a 401, and the next turn comes
    // back through Entrar with the password the model then holds.
    void Rodar() {
        while (!x_.parar) {
            if (!x_.servidor.noAr) {
                std::this_thread::sleep_for(100ms);
                continue;
            }
            if (chave_.empty() && !Entrar()) {
                std::this_thread::sleep_for(300ms);
                continue;
            }
            UmaChamada();
            std::this_thread::sleep_for(x_.opcoes.pausa);
        }
    }

private:
    bool Entrar() {
        std::string senha;
        {
            // Only the copy is made under the lock; holding it during Login would stop the
            // timeline and the other clients for as long as the call takes.
            std::lock_guard t(x_.modelo.mutex);
            senha = x_.modelo.senhas[id_];
        }
        auto r = cliente_.Chamar("Login", {login_, senha});
        const auto& res = r.Resultado();
        // Erro, Retorno (the key), Nome, ID, and the result
        if (res.size() != 5 || !res[4].is_bool() || !res[4].as_bool()) return false;
        chave_ = Texto(res[1]);
        return !chave_.empty();
    }

    template <class T>
    const T& Sortear(const std::vector<T>& v) {
        // The vector must not be empty: size() - 1 would wrap round to the largest size_t and the
        // draw would index far outside it.
        return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(aleatorio_)];
    }

    void UmaChamada() {
        const bool admin = id_ == 1;
        auto concessoes = x_.modelo.DoUsuario(id_);
        // Sixteen equal chances, shared out by the limits below: 4 to 6, for instance, ask for a
        // signal, 3 calls in 16. A branch with nothing to draw from falls through to a later one:
        // a 5 for a user without grants lands on the routers, or on ListarONUs2 if there are none.
        const int sorteio = std::uniform_int_distribution<int>(0, 15)(aleatorio_);
        RespostaRpc r;
        std::string metodo;
        if (sorteio < 2) {
            r = cliente_.Chamar(metodo = "TesteSimples", {});
        } else if (sorteio < 4) {
            r = cliente_.Chamar(metodo = "OltsListar", {chave_});
        } else if (sorteio < 7 && !concessoes.empty()) {
            const Concessao c = Sortear(concessoes);
            const OnuCli onu = Sortear(x_.rede.Olt(c.olt).onusCli);
            r = cliente_.Chamar(metodo = "CliOnuNivelSinal", {chave_, c.id, onu.slot, onu.pon, onu.onu});
            const auto& res = r.Resultado();
            if (res.size() == 5 && res[4].is_bool() && res[4].as_bool()) {
                const std::string recebido = Texto(res[1]);
                double valor = 0;
                try {
                    valor = std::stod(recebido);
                } catch (...) {
                    // Any comparison with NAN is false, so an answer that is not a number ends up
                    // as a violation below instead of as an exception that leaves the thread.
                    valor = NAN;
                }
                // Compared as numbers, so that "-20.5" and "-20.50" agree.
                if (std::fabs(valor - std::stod(onu.sinal)) < 0.001) x_.diario.Conferida(metodo);
                else
                    x_.diario.Violou("cada resposta é do comando que a pediu",
                                     Formatar("CliOnuNivelSinal %s %d/%d/%d: esperado %s dbm, veio '%s'", x_.rede.Olt(c.olt).nome.c_str(),
                                              onu.slot, onu.pon, onu.onu, onu.sinal.c_str(), recebido.c_str()));
            } else if (res.size() == 5 && Texto(res[3]).empty()) {
                // A failure by itself is expected, since the timeline slows and silences devices
                // on purpose; what is checked is that the fourth element gives a reason.
                x_.diario.Violou("falha com mensagem", "CliOnuNivelSinal falhou sem Erro");
            }
        } else if (sorteio < 9 && !concessoes.empty()) {
            const Concessao c = Sortear(concessoes);
            const OnuCli onu = Sortear(x_.rede.Olt(c.olt).onusCli);
            // Takes a draw of 8 and then one chance in four: 1/16 x 1/4, or one call in 64 for a
            // user with grants. Its answer is not compared with anything here.
            const bool reboot = sorteio == 8 && std::uniform_int_distribution<int>(0, 3)(aleatorio_) == 0;
            if (reboot) {
                r = cliente_.Chamar(metodo = "TL1RebootONU", {chave_, c.id, onu.slot, onu.pon, onu.serial});
            } else {
                r = cliente_.Chamar(metodo = "TL1OnuSinal", {chave_, c.id, onu.slot, onu.pon, onu.serial});
                const auto& res = r.Resultado();
                // The error text comes first and the table second. An answer that carries an error
                // is neither confirmed nor a violation, as the device may be misbehaving just
                // then.
                if (res.size() == 2 && Texto(res[0]).empty()) {
                    auto linhas = Linhas(res[1]);
                    if (linhas.size() == 1 && Texto(linhas[0]["ONUID"]) == onu.serial) x_.diario.Conferida(metodo);
                    else
                        x_.diario.Violou("cada resposta é do comando que a pediu",
                                         "TL1OnuSinal " + onu.serial + ": veio " + json::serialize(res[1]).substr(0, 200));
                }
            }
        } else if (sorteio < 11 && !x_.rede.Roteadores().empty()) {
            const RoteadorRede& rb = Sortear(x_.rede.Roteadores());
            r = cliente_.Chamar(metodo = "MikrotikConectadosListar", {chave_, rb.id, true, false});
            const auto& res = r.Resultado();
            if (res.size() == 2 && Texto(res[0]).empty()) {
                auto linhas = Linhas(res[1]);
                // The answer must have exactly five rows, each with this router's name and a login
                // that begins with that name and a hyphen. Once true, deOutro stays true, so one
                // foreign row spoils the whole answer.
                bool deOutro = linhas.size() != 5;
                for (auto& l : linhas)
                    deOutro = deOutro || Texto(l["NomeMikrotik"]) != rb.nome || Texto(l["Login"]).rfind(rb.nome + "-", 0) != 0;
                if (!deOutro) x_.diario.Conferida(metodo);
                else
                    x_.diario.Violou("cada resposta é do comando que a pediu",
                                     "MikrotikConectadosListar " + rb.nome + ": veio " + json::serialize(res[1]).substr(0, 200));
            }
        } else if (sorteio < 12) {
            // the ONU list of the OLTs this user sees (an administrator: every OLT of the network)
            std::set<int> nes;
            // A set, because the administrator's loop below may add an OLT that is already there,
            // and a repeated id would be asked for twice.
            for (const auto& c : concessoes) nes.insert(x_.rede.Olt(c.olt).idNe);
            if (admin)
                for (int i = 0; i < x_.rede.Tamanho().olts; ++i) nes.insert(x_.rede.Olt(size_t(i)).idNe);
            std::string ids;
            // Joins the ids with commas: 3 and 7 become "3,7". With no id there is nothing to ask
            // and the turn ends.
            for (int n : nes) ids += (ids.empty() ? "" : ",") + std::to_string(n);
            if (ids.empty()) return;
            r = cliente_.Chamar(metodo = "ListarONUs2", {chave_, x_.rede.IdServidorGestao(), ids, 0, 0});
            const auto& res = r.Resultado();
            if (res.size() == 2 && Texto(res[0]).empty()) {
                auto linhas = Linhas(res[1]);
                std::map<int, int> porOlt;
                for (auto& l : linhas) {
                    // A row whose oltid is missing or not an integer is counted under -1, so it
                    // goes through the same lookup in nes as the others.
                    const int olt = l["oltid"].is_int64() ? int(l["oltid"].as_int64()) : -1;
                    ++porOlt[olt];
                    if (!nes.count(olt)) {
                        x_.diario.Violou("cada resposta é do comando que a pediu", "ListarONUs2 trouxe a OLT " + std::to_string(olt));
                        break;
                    }
                }
                // The assignment inside the condition below yields false and the ! turns it to
                // true, so each OLT with a wrong count both clears certa and is reported. An OLT
                // missing from the answer reads as 0 in porOlt. Only the administrator's list is
                // counted; for others just the foreign rows are looked for.
                bool certa = true;
                if (admin)
                    for (int n : nes)
                        if (porOlt[n] != x_.rede.OnusUnmDaOlt(n) && !(certa = false))
                            x_.diario.Violou("cada resposta é do comando que a pediu",
                                             Formatar("ListarONUs2: OLT %d com %d ONUs, esperadas %d", n, porOlt[n], x_.rede.OnusUnmDaOlt(n)));
                if (certa && admin) x_.diario.Conferida(metodo);
            }
        } else if (sorteio < 13) {
            // a new login now and then, as applications do (never a wrong password: every client
            // shares 127.0.0.1, and failed logins there hold back everyone's)
            chave_.clear();
            Entrar();  // a refusal races only with the timeline's password change: the next turn logs in
            return;
        } else {
            if (admin) r = cliente_.Chamar(metodo = "Usuarios", {chave_});
            else r = cliente_.Chamar(metodo = "UsuarioOltsAutorizadas", {chave_, x_.rede.IdServidorGestao(), id_});
        }
        if (r.status == 401 && metodo != "Login") chave_.clear();  // ended (new password, revocation): log in again
    }

    Execucao& x_;
    int id_;
    std::string login_;
    ClienteRpc cliente_;
    // One generator per client, as std::mt19937 must not be used by several threads without a
    // lock. The seed makes the client's draws repeat from run to run.
    std::mt19937 aleatorio_;
    std::string chave_;
};

// While calls hang, Login, TesteSimples and a listing must keep being answered promptly.
void Vivacidade(Execucao& x) {
    ClienteRpc cliente(x.Porta(), x.diario, x.servidor, 30);
    while (!x.parar) {
        std::this_thread::sleep_for(250ms);
        if (!x.janelaTravada || !x.servidor.noAr) continue;
        const std::pair<const char*, json::array> chamadas[] = {
            {"Login", {"admin", x.rede.SenhaAdmin()}}, {"TesteSimples", {}}, {"OltsListar", {x.chaveAdmin}}};
        for (const auto& [metodo, params] : chamadas) {
            auto r = cliente.Chamar(metodo, params);
            // The flag is read again after the answer, so that a call which outlasts the window is
            // not held to the limit.
            if (x.janelaTravada && (r.status != 200 || r.ms > double(x.opcoes.limiteVivacidade.count())))
                x.diario.Violou("vivacidade com chamadas travadas",
                                Formatar("%s respondeu %d em %.0f ms enquanto chamadas esperavam", metodo, r.status, r.ms));
        }
    }
}

void Amostrador(Execucao& x) {
    while (!x.parar) {
        // The process ids are asked for on each look because a restart changes them. When
        // LerRecursos fails no sample is recorded, which leaves a gap instead of a row of zeros.
        for (auto [nome, pid] : {std::pair<const char*, int>{"servidor", x.rede.PidServidor()}, {"coletor", x.rede.PidColetor()}}) {
            Amostra a{x.diario.Agora(), nome, pid, 0, 0, 0};
            if (LerRecursos(pid, a)) x.diario.Amostrar(a);
        }
        // Expectations also fall due here, through the log. Exigir and Proibir read the same log
        // from the timeline's thread, so a due one may be judged there instead.
        x.coletor.Olhar();
        std::this_thread::sleep_for(1s);
    }
}

// A callback listener that completes the WebSocket handshake and then never reads.
int OuvinteSurdo(unsigned short porta, const std::string& chave) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Set before connect, because the window a socket offers during the TCP handshake depends on
    // its receive buffer.
    int pequeno = 4096;  // a small window: the server's writes to it soon find no room
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // Sent below with MSG_NOSIGNAL: if the server has already closed the connection, a plain send
    // would raise SIGPIPE and end the whole test process.
    const std::string pedido = "GET /datasnap/callback?client=surdo&channel=callback&key=" + chave +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    ::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL);
    // The caller owns the descriptor and closes it at the end of the run; -1 means that the
    // connection was not made.
    return fd;
}

// --- the timeline ---

struct Passo {
    // Steps must be listed in rising t, since RodarCenario takes them in order and waits for each
    // one.
    double t;  // seconds into the round
    // Runs on the timeline's thread, so a step that blocks delays those after it; a step whose
    // time has already passed starts at once. rodada counts from 0.
    std::function<void(Execucao&, int rodada)> fazer;
};

// Builds a container with one table of one row, in the shape Linhas reads: column names and values
// go into two parallel arrays, so their order must stay the same.
json::object Registro(std::initializer_list<std::pair<const char*, json::value>> campos) {
    json::array colunas, linha;
    for (auto& [nome, valor] : campos) {
        // Only a signed integer is typed "integer". An unsigned one is another kind in Boost.JSON
        // and would be marked "string", which is why the Telnet port is converted to int where the
        // new OLT is described.
        colunas.push_back(json::object{{"name", nome}, {"type", valor.is_int64() ? "integer" : "string"}});
        linha.push_back(valor);
    }
    return json::object{{"datasets", json::array{json::object{{"name", "r"}, {"columns", colunas}, {"rows", json::array{linha}}}}}};
}

// An administrator's call that must succeed (the event it makes is part of the timeline).
json::array Administrar(Execucao& x, const std::string& metodo, const json::array& params) {
    ClienteRpc c(x.Porta(), x.diario, x.servidor);
    auto r = c.Chamar(metodo, params);
    const auto& res = r.Resultado();
    // Needs status 200 and a non-empty result. If the last element is a boolean it must be true;
    // if it is something else, the status alone decides.
    bool ok = r.status == 200 && !res.empty() && (res.back().is_bool() ? res.back().as_bool() : true);
    if (!ok) x.diario.Violou("evento do roteiro", metodo + " falhou: " + std::to_string(r.status) + " " + json::serialize(r.corpo).substr(0, 300));
    // Returned after a failure too, already reported by then, so a caller that needs a value from
    // it must check the size first.
    return res;
}

std::string EntrarComo(Execucao& x, const std::string& login, const std::string& senha) {
    ClienteRpc c(x.Porta(), x.diario, x.servidor);
    auto res = c.Chamar("Login", {login, senha}).Resultado();
    // A result too short to hold a key gives an empty one.
    return res.size() >= 2 ? Texto(res[1]) : std::string();
}

void Atribuir(Execucao& x, size_t olt, int usuario) {
    auto res = Administrar(x, "UsuariosoOltIncluir", {x.chaveAdmin, usuario, x.rede.Olt(olt).id});
    // the new grant's id: the administrator's listing of grants
    ClienteRpc c(x.Porta(), x.diario, x.servidor);
    auto lista = c.Chamar("UsuariosOltsListar", {x.chaveAdmin}).Resultado();
    int id = 0;
    // Looks the grant up by user and OLT, and takes the highest id in case the pair is listed more
    // than once. Grant ids start at 1, so 0 stands for "not found".
    if (lista.size() == 2)
        for (auto& l : Linhas(lista[1]))
            if (l["ID_USUARIO"].is_int64() && l["ID_USUARIO"].as_int64() == usuario && l["ID_OLT"].is_int64() &&
                l["ID_OLT"].as_int64() == x.rede.Olt(olt).id && l["ID"].is_int64())
                id = std::max(id, int(l["ID"].as_int64()));
    if (id == 0) {
        x.diario.Violou("evento do roteiro", "a concessão nova não aparece em UsuariosOltsListar");
        return;
    }
    // Must be asked before the grant is added to the model, or the answer would be true each time.
    // If someone already held the OLT, the new grant changes nothing for the collector and no
    // expectation is opened.
    const bool jaColetada = x.modelo.Atribuida(olt);
    {
        std::lock_guard t(x.modelo.mutex);
        x.modelo.concessoes.push_back({id, usuario, olt});
    }
    x.coletor.Permitir(x.rede.Olt(olt).ip);
    if (!jaColetada) x.coletor.Exigir(olt, "atribuída");
}

void Desatribuir(Execucao& x, size_t olt) {
    std::vector<Concessao> dela;
    {
        std::lock_guard t(x.modelo.mutex);
        for (auto& c : x.modelo.concessoes)
            if (c.olt == olt) dela.push_back(c);
        // The grants leave the model before the server is told, so that clients stop drawing them;
        // the calls are then made from the copy, without the lock.
        std::erase_if(x.modelo.concessoes, [&](const Concessao& c) { return c.olt == olt; });
    }
    for (auto& c : dela) Administrar(x, "UsuariosOltExcluir", {x.chaveAdmin, c.id});
    // Comes after the grants are gone: counting from an earlier moment could include a cycle that
    // rightly still saw the OLT assigned.
    x.coletor.Proibir(x.rede.Olt(olt).ip);
}

// The OLT's agent serves new values: an assigned OLT must show them within two cycles.
void NovosValores(Execucao& x, size_t olt, const std::string& porque) {
    x.diario.Evento(x.rede.Olt(olt).nome + ": " + porque);
    // The values change before the expectation opens, so the cycles counted are ones that could
    // read the new generation. An OLT nobody holds gets new values but no expectation.
    x.rede.NovaGeracaoSnmp(olt);
    if (x.modelo.Atribuida(olt)) x.coletor.Exigir(olt, porque);
}

std::vector<Passo> Roteiro() {
    std::vector<Passo> p;
    // the OLT nobody held is assigned: the running collector must find it
    p.push_back({4, [](Execucao& x, int rodada) {
                     const size_t olt = size_t(x.rede.Tamanho().olts - 1);
                     (void)rodada;
                     x.diario.Evento("OLT " + x.rede.Olt(olt).nome + " atribuída a operador1");
                     Atribuir(x, olt, x.rede.Operadores()[0].id);
                 }});
    // a new OLT is added and assigned through the interface
    p.push_back({8, [](Execucao& x, int) {
                     const size_t i = x.rede.NovaOlt();
                     OltRede& o = x.rede.Olt(i);
                     auto res = Administrar(x, "OltsIncluir",
                                            {x.chaveAdmin, Registro({{"NOME", json::value(o.nome)}, {"ID_SERVIDOR", 1}, {"ANM2K_OLT_ID", o.idNe},
                                                                     {"ANM2K_OLT_IP2", json::value(o.ip)}, {"ANM2K_OLT_NOME", json::value(o.nome)},
                                                                     {"TELNET_PORTA", int(x.rede.PortaTelnet())}, {"TELNET_LOGIN", "admin"},
                                                                     {"TELNET_SENHA", json::value(o.cli->senha)},
                                                                     {"TELNET_SENHA_EN", json::value(o.cli->enable)}, {"OLT_COMMUNITY", "public"}})});
                     if (res.size() < 2 || !res[1].is_int64()) return;
                     o.id = int(res[1].as_int64());
                     x.diario.Evento("OLT " + o.nome + " (" + o.ip + ") incluída e atribuída a operador2");
                     Atribuir(x, i, x.rede.Operadores()[std::min<size_t>(1, x.rede.Operadores().size() - 1)].id);
                 }});
    p.push_back({12, [](Execucao& x, int) {
                     x.diario.Evento("OLT-01 lenta; roteador 1 lento");
                     x.rede.DefinirOlt(0, Comportamento::Lento);
                     x.rede.DefinirRoteador(0, Comportamento::Lento);
                 }});
    p.push_back({16, [](Execucao& x, int rodada) {
                     const std::string nome = Formatar("OLT-01-r%d", rodada + 1);
                     x.diario.Evento("OLT-01 renomeada para " + nome);
                     Administrar(x, "OltsEditar", {x.chaveAdmin, Registro({{"ID", x.rede.Olt(0).id}, {"NOME", json::value(nome)}})});
                     x.rede.Olt(0).nome = nome;
                     x.coletor.Exigir(0, "renomeada");
                 }});
    p.push_back({20, [](Execucao& x, int) { NovosValores(x, 1, "com novos valores"); }});
    p.push_back({24, [](Execucao& x, int) {
                     x.diario.Evento("OLT-01 e roteador 1 normais");
                     x.rede.DefinirOlt(0, Comportamento::Normal);
                     x.rede.DefinirRoteador(0, Comportamento::Normal);
                 }});
    // device and management-database calls hang for ten seconds: everyone else is still served
    p.push_back({28, [](Execucao& x, int) {
                     x.diario.Evento("janela travada: OLT-03 muda, banco de gestão mudo, chamadas presas");
                     x.rede.DefinirOlt(2, Comportamento::Mudo);
                     x.rede.SilenciarBancoGestao(true);
                     std::vector<std::thread> presas;
                     // two ONU lists per operator: more than the system database has connections
                     for (int vez = 0; vez < 2; ++vez)
                     for (const Operador& op : x.rede.Operadores())
                         presas.emplace_back([&x, op] {
                             ClienteRpc c(x.Porta(), x.diario, x.servidor);
                             std::string chave = EntrarComo(x, op.login, [&] {
                                 std::lock_guard t(x.modelo.mutex);
                                 return x.modelo.senhas[op.id];
                             }());
                             c.Chamar("ListarONUs2", {chave, 1, std::to_string(x.rede.Olt(0).idNe), 0, 0});
                         });
                     int concessao = 0;  // any grant on the silent OLT: the administrator may use it
                     {
                         std::lock_guard m(x.modelo.mutex);
                         for (const auto& c : x.modelo.concessoes)
                             if (c.olt == 2) concessao = c.id;
                     }
                     for (int k = 0; concessao && k < 4; ++k)
                         presas.emplace_back([&x, concessao] {
                             ClienteRpc c(x.Porta(), x.diario, x.servidor);
                             c.Chamar("CliOnuNivelSinal", {x.chaveAdmin, concessao, 1, 1, 1});
                         });
                     std::lock_guard t(x.mutexPresas);
                     for (auto& t : presas) x.presas.push_back(std::move(t));
                     x.janelaTravada = true;
                 }});
    p.push_back({40, [](Execucao& x, int) {
                     x.janelaTravada = false;
                     x.rede.SilenciarBancoGestao(false);
                     x.rede.DefinirOlt(2, Comportamento::Normal);
                     x.diario.Evento("fim da janela travada");
                 }});
    p.push_back({42, [](Execucao& x, int) {
                     x.diario.Evento("OLT-04 responde tarde; TL1 corta no meio");
                     if (x.rede.NumeroOlts() > 3) x.rede.DefinirOlt(3, Comportamento::Tarde);
                     x.rede.DefinirTl1(Comportamento::FechaNoMeio);
                 }});
    p.push_back({52, [](Execucao& x, int) {
                     x.diario.Evento("OLT-04 e TL1 normais; roteador 2 mudo");
                     if (x.rede.NumeroOlts() > 3) x.rede.DefinirOlt(3, Comportamento::Normal);
                     x.rede.DefinirTl1(Comportamento::Normal);
                     if (x.rede.Roteadores().size() > 1) x.rede.DefinirRoteador(1, Comportamento::Mudo);
                 }});
    // a new password ends the user's keys; he logs in again with it
    p.push_back({56, [](Execucao& x, int rodada) {
                     const Operador& op = x.rede.Operadores().back();
                     const std::string nova = Formatar("troca%d-", rodada) + op.senha;
                     std::string antiga;
                     {
                         std::lock_guard t(x.modelo.mutex);
                         antiga = x.modelo.senhas[op.id];
                     }
                     const std::string chave = EntrarComo(x, op.login, antiga);
                     x.diario.Evento("senha de " + op.login + " trocada");
                     Administrar(x, "UsuariosEditar", {x.chaveAdmin, op.id, "Operador", op.login, nova, false});
                     {
                         std::lock_guard t(x.modelo.mutex);
                         x.modelo.senhas[op.id] = nova;
                     }
                     std::this_thread::sleep_for(800ms);  // past the key cache (cache_chaves_ms=500)
                     ClienteRpc c(x.Porta(), x.diario, x.servidor);
                     auto r = c.Chamar("OltsListar", {chave});
                     if (r.status != 401) x.diario.Violou("chave revogada", "a chave anterior à troca de senha respondeu " + std::to_string(r.status));
                     if (x.rede.Roteadores().size() > 1) x.rede.DefinirRoteador(1, Comportamento::Normal);
                 }});
    p.push_back({60, [](Execucao& x, int) {
                     x.diario.Evento("MariaDB (banco de gestão) reiniciado");
                     x.rede.ReiniciarBancoGestao();
                 }});
    // Services are killed and restarted in the first round only: the processes that follow then
    // live for most of a long run, so that growth between its first and last third shows.
    p.push_back({66, [](Execucao& x, int rodada) {
                     if (rodada > 0) return;
                     x.diario.Evento("coletor morto com SIGKILL");
                     x.rede.PararColetor(SIGKILL);
                 }});
    p.push_back({69, [](Execucao& x, int rodada) {
                     if (rodada > 0) return;
                     x.diario.Evento("coletor iniciado de novo");
                     x.rede.IniciarColetor();
                     x.coletor.Reiniciado();
                 }});
    // what the restarted collector writes must be new: it collects on its own again
    p.push_back({71, [](Execucao& x, int) { NovosValores(x, 1, "com novos valores depois do reinício do coletor"); }});
    p.push_back({74, [](Execucao& x, int) {
                     // collectors on one database divide the OLTs: the second one runs beside the
                     // first (the rows stay one per ONU, checked as always) until it is stopped
                     x.diario.Evento("segundo coletor no mesmo banco");
                     x.coletor.OutroColetor(true);
                     auto saida = x.rede.SegundoColetor(8s);
                     x.coletor.OutroColetor(false);
                     if (saida) x.diario.Violou("coletores dividem o banco", Formatar("o segundo coletor terminou sozinho com %d", *saida));
                 }});
    // the server stops under load and comes back on its own data: what was committed stays
    p.push_back({84, [](Execucao& x, int rodada) {
                     if (rodada > 0) return;
                     const std::string login = Formatar("marca%d", rodada);
                     auto res = Administrar(x, "UsuariosIncluir", {x.chaveAdmin, "Marca", login, "marca-" + x.rede.SenhaAdmin(), false});
                     x.diario.Evento("servidor parado com SIGTERM sob carga");
                     x.servidor.noAr = false;
                     x.servidor.paradoEm = x.diario.Agora();
                     const int codigo = x.rede.PararServidor(SIGTERM);
                     if (codigo != 0) x.diario.Violou("parada limpa", "o servidor saiu com " + std::to_string(codigo) + " ao SIGTERM");
                     x.rede.IniciarServidor();
                     x.servidor.noAr = true;
                     x.diario.Evento("servidor de volta");
                     ClienteRpc c(x.Porta(), x.diario, x.servidor);
                     auto r = c.Chamar("UsuariosJaCadastrado", {x.chaveAdmin, 0, login});
                     const auto& rr = r.Resultado();
                     if (r.status != 200)
                         x.diario.Violou("nada do que foi gravado se perde", "a chave do administrador não vale mais depois do reinício: " + std::to_string(r.status));
                     else if (rr.empty() || !rr.back().is_bool() || !rr.back().as_bool())
                         x.diario.Violou("nada do que foi gravado se perde", "o usuário " + login + " sumiu depois do reinício");
                 }});
    // an API key given to a grant works, and stops working the moment it is removed
    p.push_back({92, [](Execucao& x, int rodada) {
                     Concessao c{};
                     {
                         std::lock_guard t(x.modelo.mutex);
                         if (x.modelo.concessoes.empty()) return;
                         c = x.modelo.concessoes.front();
                     }
                     const std::string chave = Formatar("%031d%d", rodada, 7);
                     x.diario.Evento("chave de API definida e revogada na concessão " + std::to_string(c.id));
                     Administrar(x, "UsuariosOltsConfigurarApiKey", {x.chaveAdmin, c.id, chave});
                     ClienteRpc cli(x.Porta(), x.diario, x.servidor);
                     const OnuCli onu = x.rede.Olt(c.olt).onusCli.front();
                     auto antes = cli.Chamar("TL1OnuSinal", {chave, c.id, onu.slot, onu.pon, onu.serial});
                     if (antes.status != 200) x.diario.Violou("chave de API", "a chave nova respondeu " + std::to_string(antes.status));
                     Administrar(x, "UsuariosOltsConfigurarApiKey", {x.chaveAdmin, c.id, ""});
                     std::this_thread::sleep_for(800ms);  // past the key cache
                     auto depois = cli.Chamar("TL1OnuSinal", {chave, c.id, onu.slot, onu.pon, onu.serial});
                     if (depois.status != 401)
                         x.diario.Violou("chave revogada", "a chave de API removida respondeu " + std::to_string(depois.status));
                 }});
    p.push_back({96, [](Execucao& x, int) {
                     const size_t ultima = size_t(x.rede.Tamanho().olts - 1);
                     x.diario.Evento("OLT " + x.rede.Olt(ultima).nome + " desatribuída");
                     Desatribuir(x, ultima);
                 }});
    p.push_back({100, [](Execucao& x, int) {
                     const size_t nova = x.rede.NumeroOlts() - 1;  // the OLT this round added
                     OltRede& o = x.rede.Olt(nova);
                     if (o.id == 0) return;
                     x.diario.Evento("OLT " + o.nome + " excluída");
                     Administrar(x, "OltsExcluir", {x.chaveAdmin, o.id});
                     {
                         std::lock_guard t(x.modelo.mutex);
                         std::erase_if(x.modelo.concessoes, [&](const Concessao& c) { return c.olt == nova; });
                     }
                     x.coletor.Proibir(o.ip);
                 }});
    return p;
}

// Must be longer than the time of the last step, now 100 s.
constexpr double kDuracaoRodada = 110;

}  // namespace

// The order counts: the model is filled and the administrator's key obtained before any thread
// starts, and the timeline then runs here, on the caller's thread. The threads refer to x and
// rede, so all are joined before returning.
void RodarCenario(RedeProvedor& rede, const OpcoesCenario& opcoes, Diario& diario) {
    Execucao x(rede, opcoes, diario);
    {
        std::lock_guard t(x.modelo.mutex);
        // User 1 is the administrator, as UmaChamada also assumes.
        x.modelo.senhas[1] = rede.SenhaAdmin();
        for (const Operador& op : rede.Operadores()) x.modelo.senhas[op.id] = op.senha;
        // Deals the OLTs out in turn and leaves the last one free for the step at 4 s. The ids
        // must follow the order of the rows in the database. With 2 operators and 5 OLTs, grants 1
        // and 2 give OLTs 0 and 2 to the first, grants 3 and 4 give OLTs 1 and 3 to the second,
        // and OLT 4 stays unassigned.
        int grant = 1;  // as the network's database was filled
        for (int k = 0; k < int(rede.Operadores().size()); ++k)
            for (int i = k; i + 1 < rede.Tamanho().olts; i += int(rede.Operadores().size()))
                x.modelo.concessoes.push_back({grant++, rede.Operadores()[size_t(k)].id, size_t(i)});
    }
    diario.Evento("servidor e coletor iniciados");
    rede.IniciarServidor();
    x.servidor.noAr = true;
    rede.IniciarColetor();
    x.chaveAdmin = EntrarComo(x, "admin", rede.SenhaAdmin());
    for (size_t i = 0; i < size_t(rede.Tamanho().olts); ++i)
        if (x.modelo.Atribuida(i)) x.coletor.Exigir(i, "atribuída no início");

    std::vector<std::thread> threads;
    threads.emplace_back([&] { Amostrador(x); });
    threads.emplace_back([&] { Vivacidade(x); });
    for (int k = 0; k < opcoes.clientes; ++k) {
        // One client for each operator first, administrators after that: with 2 operators and 5
        // clients, clients 0 and 1 are operators and 2 to 4 administrators.
        const bool admin = k >= int(rede.Operadores().size());
        const int id = admin ? 1 : rede.Operadores()[size_t(k)].id;
        const std::string login = admin ? "admin" : rede.Operadores()[size_t(k)].login;
        // id, login and k are captured by value because they end with this turn of the loop, while
        // the thread goes on.
        threads.emplace_back([&x, id, login, k] { Usuario(x, id, login, unsigned(k * 7919 + 1)).Rodar(); });
    }
    // listeners of the callback channels: one that reads, one that stopped reading
    teste::OuvinteWs ouvinte(rede.PortaHttp(), "/datasnap/callback?client=painel&channel=callback&key=" + x.chaveAdmin);
    int surdo = OuvinteSurdo(rede.PortaHttp(), x.chaveAdmin);

    const auto roteiro = Roteiro();
    double total = double(opcoes.duracao.count());
    auto agora = [&] {  // an interruption ends the run where it stands
        // Lowers total to the present moment, so the time checks of the waits and of both loops
        // fail from then on: a run of 3600 s interrupted at 500 s gets a total of 500.
        if (opcoes.interromper && *opcoes.interromper) total = std::min(total, diario.Agora());
        return diario.Agora();
    };
    for (int rodada = 0; agora() < total; ++rodada) {
        // Each round is timed from its own start, so a round that ran late does not shift the
        // spacing of the steps in the next.
        const double inicio = diario.Agora();
        for (const Passo& p : roteiro) {
            while (agora() < inicio + p.t && agora() < total) std::this_thread::sleep_for(100ms);
            // No step begins once the time is up: in a round begun at 2 s with a total of 50, the
            // step of 42 s runs at 44 and the one of 52 s does not.
            if (agora() >= total) break;
            p.fazer(x, rodada);
        }
        while (agora() < inicio + kDuracaoRodada && agora() < total) std::this_thread::sleep_for(100ms);
    }
    diario.Evento(Formatar("fim: %d ciclos de coleta vistos", x.coletor.Ciclos()));
    x.parar = true;
    for (auto& t : threads) t.join();
    // Read without mutexPresas, since only the steps add to the list and they ran on this same
    // thread. These calls do not look at parar and end when they are answered or give up.
    for (auto& t : x.presas) t.join();
    if (surdo >= 0) ::close(surdo);
    ouvinte.Fechar();
}

void ConferirAoFim(RedeProvedor& rede, Diario& diario) {
    // Starts from the secrets the network knows and adds those the database holds at the end, so
    // that passwords set during the run are searched for too.
    std::vector<std::string> segredos = rede.Segredos();
    {
        auto s = rede.Banco().ObterLeitura();
        for (const char* sql : {"select TELNET_SENHA, TELNET_SENHA_EN from olts", "select TL1_SENHA, UNM_SENHA from servidores_anm2k",
                                "select SENHA from mikrotiks", "select SENHA from usuarios"}) {
            Tabela t = Consultar(*s, sql);
            for (size_t l = 0; l < t.Linhas(); ++l)
                for (size_t c = 0; c < t.Colunas().size(); ++c) segredos.push_back(ValorComoTexto(t.Obter(l, c)));
        }
    }
    // Secrets shorter than six characters are passed over, because a text such as "admin" may well
    // appear in an ordinary line. The message shows just the first three characters, so that the
    // report does not repeat the secret.
    for (const auto& [nome, texto] : {std::pair<const char*, std::string>{"servidor.log", rede.LogServidor()}, {"coletor.log", rede.LogColetor()}})
        for (const std::string& segredo : segredos)
            if (segredo.size() >= 6 && texto.find(segredo) != std::string::npos)
                diario.Violou("nenhum segredo nos logs", std::string(nome) + " contém um segredo guardado (" + segredo.substr(0, 3) + "…)");
    // Compares the samples Amostrador recorded under these same two names; an empty text means
    // there is no growth to report.
    for (const char* processo : {"servidor", "coletor"})
        if (std::string cresceu = Crescimento(diario, processo); !cresceu.empty())
            diario.Violou("sem vazamentos", std::string(processo) + ": " + cresceu);
}

}  // namespace orvalis::rede
