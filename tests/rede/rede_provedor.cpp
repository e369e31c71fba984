/*
 * Builds a loopback provider network for tests: simulated OLTs, routers and a TL1 system, a
 * MariaDB management database, and an installation whose system database points at them all. The
 * constructor goes from the devices to the management database to the system database, because
 * each later step writes down addresses, ports and passwords fixed by the earlier ones. Clients
 * reach the telnet, TL1 and router simulators through relays, so a test can change a device's
 * behaviour while the services run. The server and collector run as separate processes, started
 * and stopped by the test. One random number per network goes into most of the passwords, which
 * are stored encrypted and can be listed in clear.
 */
#include "rede/rede_provedor.hpp"

#include "common/cifra.hpp"
#include "common/firebird.hpp"
#include "common/script_sql.hpp"
#include "common/texto.hpp"
#include "support/bancos_xnm.hpp"
#include "support/cliente_http.hpp"
#include "support/olt_snmp.hpp"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace orvalis::rede {

namespace {

// Addresses: the management system 127.0.0.2, OLTs from 127.0.0.10, routers from 127.0.1.10.
std::string EnderecoOlt(int i) { return "127.0.0." + std::to_string(10 + i); }
// The third octet keeps routers apart from OLTs whatever their number. The last one is 10 plus the
// position, so a position can go up to 245 before the address stops being valid.
std::string EnderecoRoteador(int j) { return "127.0.1." + std::to_string(10 + j); }
constexpr const char* kEnderecoTl1 = "127.0.0.2";
// CriarOlt picks an entry by position modulo 4, so the fifth OLT (i = 4) gets "VR3.2" again. That
// 4 must follow the length of this list.
constexpr const char* kFirmwares[] = {"VR3.2", "VR3.0", "V104R000", ""};

// The delays of the behaviours: "slow" answers well within the clients' waits, "late" after them.
constexpr int kLentoMs = 400;
constexpr int kTardeMs = 6500;

// ONU k of OLT i, as its agent serves it in a generation: the index and serial are the OLT's own
// (no two OLTs share one), the software version names the generation.
teste::OnuSnmp OnuDaGeracao(int i, int k, int geracao) {
    // OLT 2, ONU 5 gives 20005. The numbers of two OLTs stay apart as long as an OLT has fewer
    // than 10000 ONUs.
    teste::OnuSnmp o = teste::OnuRegular(i * 10000 + k);
    // In generation 1, ONU 5 of OLT 2 answers "G1-2-5", so a stored version tells which agent, row
    // and generation it came from.
    o.sv = "octet_str \"G" + std::to_string(geracao) + "-" + std::to_string(i) + "-" + std::to_string(k) + "\"";
    return o;
}

// Takes a free port and tests it by binding it on the given address, asking for another when the
// bind fails. It throws after fifty failed attempts.
unsigned short PortaLivreEm(const char* endereco) {
    // the relays bind every OLT address on one port, as a real network's OLTs all listen on 23
    for (int tentativa = 0; tentativa < 50; ++tentativa) {
        unsigned short p = teste::PortaLivre();
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(p);
        ::inet_pton(AF_INET, endereco, &a.sin_addr);
        int um = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
        bool livre = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (livre) return p;
    }
    throw std::runtime_error("no free port");
}

}  // namespace

RedeProvedor::RedeProvedor(Escala escala, Programas programas)
    : escala_(escala), programas_(std::move(programas)), raiz_(teste::RaizTemporaria::Compartilhada()) {
    std::random_device rd;
    // A six-digit number from 100000 to 999999, drawn once per network and put behind a prefix for
    // each kind of password.
    segredoBase_ = std::to_string(rd() % 900000 + 100000);
    portaHttp_ = teste::PortaLivre();
    // Tested on the first OLT's address; every OLT relay then listens on this same port, each on
    // its own address.
    portaTelnet_ = PortaLivreEm("127.0.0.10");
    portaSnmp_ = teste::PortaLivre(SOCK_DGRAM);

    // the OLTs: command line behind its address, SNMP agent on the same address
    olts_.reserve(size_t(escala_.olts) + 128);  // OLTs added later never move the others
    for (int i = 0; i < escala_.olts; ++i) olts_.push_back(CriarOlt(i));

    // the management system: TL1 answers the level of the ONU it is asked about
    tl1_ = std::make_unique<sim::SimuladorTL1>();
    tl1_->senha = "tl1-" + segredoBase_;
    tl1_->pedacos = 2;
    // The reply is computed from the question, so a client that mixes up two answers gets a
    // visibly wrong level. Commands other than LST-OMDDM return nullopt and get no reply from this
    // generator.
    tl1_->gerador = [](const std::string& comando) -> std::optional<std::string> {
        if (comando.rfind("LST-OMDDM:", 0) != 0) return std::nullopt;
        // Cuts out the text between "name=" and the next comma, colon or semicolon, or up to the
        // end of the command. A field that is absent gives an empty string.
        auto campo = [&](const std::string& nome) {
            size_t p = comando.find(nome + "=");
            if (p == std::string::npos) return std::string();
            p += nome.size() + 1;
            return comando.substr(p, comando.find_first_of(",:;", p) - p);
        };
        const std::string serial = campo("ONUID");
        // Hashes the serial into a stable level: for "A" the sum is 65, so 15 + 65 % 12 = 20 and
        // 65 % 100 = 65 give "-20.65". The unsigned sum may wrap around on long serials without
        // harm.
        unsigned soma = 0;
        for (char c : serial) soma = soma * 31 + static_cast<unsigned char>(c);
        return sim::SimuladorTL1::Completo(sim::SimuladorTL1::Tabela(
            {"ONUID", "RxPower", "TxPower", "PONID"}, {{serial, Formatar("-%u.%02u", 15 + soma % 12, soma % 100), "2.10", campo("PONID")}}));
    };
    // No fixed port is asked for here; PrepararSistema reads the relay's port afterwards and
    // stores it in the server's row.
    tl1Rede_ = std::make_unique<Retransmissor>(kEnderecoTl1, 0, tl1_->Porta());

    // routers: each lists PPPoE sessions named after it
    for (int j = 0; j < escala_.roteadores; ++j) {
        RoteadorRede r;
        r.id = j + 1;
        r.nome = Formatar("RB-%02d", j + 1);
        r.ip = EnderecoRoteador(j);
        r.ros = std::make_unique<sim::SimuladorRouterOS>();
        r.ros->senha = "ros-" + segredoBase_;
        std::vector<sim::SimuladorRouterOS::Linha> ativos;
        for (int k = 1; k <= 5; ++k)
            ativos.push_back({{"name", r.nome + "-cliente-" + std::to_string(k)},
                              {"address", "100.64." + std::to_string(j) + "." + std::to_string(k)},
                              {"uptime", std::to_string(k) + "m"}});
        r.ros->Tabela("/ppp/active", std::move(ativos));
        r.api = std::make_unique<Retransmissor>(r.ip, 0, r.ros->Porta());
        roteadores_.push_back(std::move(r));
    }

    // The management database comes first because PrepararSistema stores its port in the system
    // database.
    PrepararBancoGestao();
    PrepararSistema();
}

RedeProvedor::~RedeProvedor() {
    // The services end before the devices and databases they talk to are taken down.
    if (coletor_) coletor_->Parar(SIGKILL);
    if (servidor_) servidor_->Parar(SIGKILL);
    // A test may have left this process paused, and a paused process does not act on a polite stop
    // signal. Waking it here lets its own shutdown work; the SNMP agents below get the same.
    if (mariadb_) ::kill(mariadb_->Pid(), SIGCONT);
    for (auto& o : olts_)
        if (o->snmp) ::kill(o->snmp->Pid(), SIGCONT);
    // The pool goes before the server that holds its connections.
    banco_.reset();
    firebird_.reset();
}

std::unique_ptr<OltRede> RedeProvedor::CriarOlt(int i) {
    auto novo = std::make_unique<OltRede>();
    OltRede& o = *novo;
    o.id = i + 1;
    // AgenteDaOlt subtracts this 100 to get the position back, so both places must change
    // together.
    o.idNe = 100 + i;
    o.nome = Formatar("OLT-%02d", i + 1);
    o.ip = EnderecoOlt(i);
    o.firmware = kFirmwares[i % 4];
    o.cli = std::make_unique<sim::SimuladorCLI>();
    o.cli->firmware = o.firmware;
    o.cli->hostname = o.nome;
    o.cli->senha = "telnet-" + segredoBase_;
    o.cli->enable = "enable-" + segredoBase_;
    o.cli->pedacos = 2;  // answers arrive split, as on a real line
    // its ONUs answer values no other OLT or ONU has: an answer names the question
    o.cli->olt.onus.clear();
    for (int k = 1; k <= 6; ++k) {
        // Three ONUs per slot, one on each PON. For i = 1 and k = 4 this gives slot 2, PON 1, ONU
        // 4, serial "FHTT00020004", signal "-19.28" and rtt 1014. The signal repeats every ten
        // OLTs, but the serial and rtt do not.
        OnuCli c{1 + (k - 1) / 3, 1 + (k - 1) % 3, k, Formatar("FHTT%04d%04d", i + 1, k), Formatar("-%d.%02d", 18 + i % 10, k * 7),
                 1000 + 10 * i + k};
        sim::OnuSimulada s;
        s.slot = c.slot, s.pon = c.pon, s.onu = c.onu, s.serial = c.serial, s.sinal = c.sinal, s.rtt = c.rtt;
        o.cli->olt.onus.push_back(s);
        o.onusCli.push_back(c);
    }
    // The relay holds the OLT's public address and the shared port and passes the traffic on to
    // the simulator's own port. DefinirOlt acts on it to silence or cut the line.
    o.telnet = std::make_unique<Retransmissor>(o.ip, portaTelnet_, o.cli->Porta());
    o.snmp = AgenteDaOlt(o);
    return novo;
}

size_t RedeProvedor::NovaOlt() {
    std::lock_guard t(mutex_);
    // Growing past the reserved room would reallocate the vector, so a full one is refused
    // instead.
    if (olts_.size() == olts_.capacity()) throw std::length_error("no more addresses on the simulated network");
    olts_.push_back(CriarOlt(int(olts_.size())));
    olts_.back()->id = 0;  // not in the database until someone adds it
    return olts_.size() - 1;
}

// Builds the whole table anew from the OLT's position and current generation. The generation must
// therefore be raised before the call, as NovaGeracaoSnmp does.
std::unique_ptr<teste::AgenteSnmp> RedeProvedor::AgenteDaOlt(const OltRede& o) const {
    std::vector<teste::OnuSnmp> onus;
    const int i = o.idNe - 100;
    for (int k = 1; k <= escala_.onusPorOlt; ++k) onus.push_back(OnuDaGeracao(i, k, o.geracaoSnmp));
    return std::make_unique<teste::AgenteSnmp>(teste::VariaveisOlt(onus, false), o.ip, portaSnmp_);
}

void RedeProvedor::PrepararBancoGestao() {
    mariadb_ = std::make_unique<teste::ServidorMariaDB>();
    if (!mariadb_->Pronto()) throw std::runtime_error("MariaDB did not start");
    auto s = AbrirSessao("mysql", mariadb_->Conexao("integratecfgdb"));
    ExecutarScript(*s, teste::LerTexto(ORVALIS_FONTE "/tests/integration/dados/unm2000.sql"));
    // this network's OLTs and their ONUs, spread evenly, in batches
    std::string ne = "INSERT INTO integratecfgdb.t_nedevice VALUES ";
    // At least one OLT is needed: the statement must have a row, and the ONUs below are dealt out
    // modulo the number of OLTs.
    for (int i = 0; i < escala_.olts; ++i)
        ne += Formatar("%s(%d, '%s', '%s', 119)", i ? ", " : "", olts_[size_t(i)]->idNe, olts_[size_t(i)]->nome.c_str(),
                       olts_[size_t(i)]->ip.c_str());
    *s << ne;
    onusUnmPorOlt_.assign(size_t(escala_.olts), 0);
    std::string lote;
    int noLote = 0;
    // ONUs are dealt to the OLTs in turn. With four OLTs, k = 130 goes to position 2 (object id
    // 102) as slot 2, PON 1, ONU 3, with id 200130 and serial "UNMT00000130".
    for (int k = 0; k < escala_.onusUnm; ++k) {
        const int i = k % escala_.olts;
        ++onusUnmPorOlt_[size_t(i)];
        lote += Formatar("%s(%d, %d, %d, %d, %d, 'UNMT%08d', 'Cliente %d', 501)", noLote ? ", " : "", 200000 + k,
                         olts_[size_t(i)]->idNe, 1 + (k / 128) % 16, 1 + (k / 8) % 16, 1 + k % 128, k, k);
        // Sends a full batch, or what is left at the last ONU: 2500 ONUs go as 1000, 1000 and 500.
        // With no ONUs the loop never runs and nothing is sent.
        if (++noLote == 1000 || k + 1 == escala_.onusUnm) {
            *s << ("INSERT INTO integratecfgdb.t_ontdevice VALUES " + lote);
            lote.clear();
            noLote = 0;
        }
    }
}

std::string RedeProvedor::ConexaoBancoGestao(const std::string& banco) const { return mariadb_->Conexao(banco); }

int RedeProvedor::OnusUnmDaOlt(int idNe) const {
    for (size_t i = 0; i < olts_.size(); ++i)
        if (olts_[i]->idNe == idNe) return onusUnmPorOlt_[i];
    return 0;
}

void RedeProvedor::EscreverParametros() {
    std::ofstream(raiz_.Raiz() / "configs/parametros.ini", std::ios::trunc)
        << "[servidor]\nporta=" << portaHttp_ << "\nendereco=127.0.0.1\ncache_chaves_ms=500\n"
        << "[coletor]\nporta_snmp=" << portaSnmp_ << "\nolts_em_paralelo=" << escala_.oltsEmParalelo << "\nlimite_walk_s=20\n"
        // a killed collector's OLTs are taken over within a collection interval or two
        << "concessao_s=5\n";
    // The first stream is a temporary, already flushed and closed at its semicolon, so this append
    // lands after its text. With the embedded file no [banco] section is written.
    if (firebird_)
        std::ofstream(raiz_.Raiz() / "configs/parametros.ini", std::ios::app)
            << "[banco]\ncaminho=" << caminhoBanco_ << "\nusuario=" << teste::ServidorFirebird::kUsuario
            << "\nsenha=" << firebird_->Senha() << "\n";
}

void RedeProvedor::PrepararSistema() {
    namespace fs = std::filesystem;
    // The installation root is shared, so logs left from an earlier network would otherwise show
    // up in LogServidor and LogColetor.
    fs::remove_all(raiz_.Raiz() / "logs");
    fs::create_directories(raiz_.Raiz() / "logs");
    binServidor_ = raiz_.Instalar(programas_.servidor);
    binColetor_ = raiz_.Instalar(programas_.coletor);
    raiz_.Instalar(programas_.trawlix);
    if (escala_.sistemaEmServidorFirebird) {
        firebird_ = std::make_unique<teste::ServidorFirebird>();
        if (!firebird_->Pronto()) throw std::runtime_error("Firebird server: " + firebird_->Erro());
        // This one string serves the pool, the services' settings and the gfix command, so all of
        // them reach the same database.
        caminhoBanco_ = firebird_->Endereco("dados.fdb");
        CriarBancoSistema(caminhoBanco_, teste::ServidorFirebird::kUsuario, firebird_->Senha(), EsquemaAtual());
        banco_ = std::make_unique<PoolBanco>(
            "firebird", ConexaoFirebird(caminhoBanco_, teste::ServidorFirebird::kUsuario, firebird_->Senha()), 2);
    } else {
        caminhoBanco_ = raiz_.CriarBanco(EsquemaAtual());
        banco_ = std::make_unique<PoolBanco>("firebird", teste::RaizTemporaria::Conexao(caminhoBanco_), 2);
    }
    // Must follow the branch above, since the file's contents depend on firebird_ and
    // caminhoBanco_.
    EscreverParametros();

    auto s = banco_->Obter();
    // The TL1 host and port are the relay's, so DefinirTl1 affects whoever uses this row. The UNM
    // columns lead straight to MariaDB, which is why SilenciarBancoGestao pauses the process
    // instead.
    Executar(*s,
             "insert into servidores_anm2k (ID, NOME, TIPO_SERVIDOR, HOST, TL1_PORTA, TL1_LOGIN, TL1_SENHA, TL1_TIMEOUT, "
             "INFORMIX_SERVER, INFORMIX_LOGIN, INFORMIX_SENHA, UNM_HOST, UNM_PORTA, UNM_LOGIN, UNM_SENHA) "
             "values (1, 'UNM-Central', 'UNM', :h, :tp, 'tl1', :ts, 10, '', '', :is, '127.0.0.1', :up, 'orvalis', :us)",
             {std::string(kEnderecoTl1), int(tl1Rede_->Porta()), CifrarSenha(tl1_->senha), CifrarSenha(""), int(mariadb_->Porta()),
              CifrarSenha("teste123")});
    // The object id, name and address match those inserted into t_nedevice, which ties each OLT
    // here to its row in the management database.
    for (const auto& olt : olts_) {
        const OltRede& o = *olt;
        Executar(*s,
                 "insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_ID, ANM2K_OLT_IP2, ANM2K_OLT_NOME, ANM2K_MODELO, TELNET_PORTA, "
                 "TELNET_LOGIN, TELNET_SENHA, TELNET_SENHA_EN, OLT_COMMUNITY) values (:i, :n, 1, :ne, :ip, :n2, 'AN5516-06', :tp, "
                 "'admin', :s, :e, 'public')",
                 {o.id, o.nome, o.idNe, o.ip, o.nome, int(portaTelnet_), CifrarSenha(o.cli->senha), CifrarSenha(o.cli->enable)});
    }
    for (const RoteadorRede& r : roteadores_)
        Executar(*s, "insert into mikrotiks (ID, NOME, HOST, PORTA_API, LOGIN, SENHA) values (:i, :n, :h, :p, 'admin', :s)",
                 {r.id, r.nome, r.ip, int(r.api->Porta()), CifrarSenha(r.ros->senha)});
    Executar(*s, "insert into usuarios (ID, NOME, LOGIN, SENHA, ADMINISTRADOR) values (1, 'Administrador', 'admin', :s, 1)",
             {CifrarSenha(SenhaAdmin())});
    // operators: each holds grants on the OLTs of his turn (but the last OLT, which nobody holds
    // yet) and on every router
    int grant = 1;
    for (int k = 0; k < escala_.operadores; ++k) {
        // Ids start at 2 because the administrator holds 1.
        Operador op{k + 2, Formatar("operador%d", k + 1), Formatar("op%d-%s", k + 1, segredoBase_.c_str())};
        Executar(*s, "insert into usuarios (ID, NOME, LOGIN, SENHA, ADMINISTRADOR) values (:i, :n, :l, :s, 0)",
                 {op.id, "Operador " + std::to_string(k + 1), op.login, CifrarSenha(op.senha)});
        // Steps by the number of operators, so no OLT is granted twice. With four OLTs and three
        // operators, each operator gets one of positions 0 to 2, and position 3 stays without a
        // grant.
        for (int i = k; i + 1 < escala_.olts; i += escala_.operadores)
            Executar(*s, "insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (:g, :u, :o)", {grant++, op.id, olts_[size_t(i)]->id});
        for (const RoteadorRede& r : roteadores_)
            Executar(*s, "insert into usuarios_mikrotiks (ID_USUARIO, ID_MIKROTIK) values (:u, :m)", {op.id, r.id});
        operadores_.push_back(std::move(op));
    }
    // the sequences continue after the rows written here
    for (const char* tabela : {"usuarios", "olts", "usuarios_olts", "mikrotiks", "servidores_anm2k"})
        Executar(*s, Formatar("alter sequence GEN_%s_ID restart with 1000", tabela));
    s.Commit();
}

std::vector<std::string> RedeProvedor::Segredos() const {
    // The literal repeats the management database password stored by PrepararSistema; the two must
    // change together.
    std::vector<std::string> r{SenhaAdmin(), tl1_->senha, "teste123"};
    // The list is built at each call, so OLTs added by NovaOlt are included.
    for (const auto& o : olts_) r.insert(r.end(), {o->cli->senha, o->cli->enable});
    for (const auto& x : roteadores_) r.push_back(x.ros->senha);
    for (const auto& op : operadores_) r.push_back(op.senha);
    if (firebird_) r.push_back(firebird_->Senha());
    return r;
}

void RedeProvedor::GuardarLogs(const std::filesystem::path& pasta) const {
    std::filesystem::create_directories(pasta);
    for (const char* log : {"servidor.log", "coletor.log"}) {
        std::error_code ec;
        // Passing an error code keeps the copy from throwing, so the log of a service that never
        // ran is simply skipped.
        std::filesystem::copy_file(raiz_.Raiz() / "logs" / log, pasta / log, std::filesystem::copy_options::overwrite_existing, ec);
    }
}

void RedeProvedor::IniciarServidor() {
    servidor_ = std::make_unique<teste::Processo>(binServidor_.string());
    // Returns only once the HTTP port answers, so a test can send requests right away. After 30
    // seconds it throws with the server's log in the message.
    if (!teste::EsperarPorta(portaHttp_, std::chrono::seconds(30))) throw std::runtime_error("the server did not start:\n" + LogServidor());
}

int RedeProvedor::PararServidor(int sinal) {
    int r = servidor_ ? servidor_->Parar(sinal) : -1;
    // Dropping the process makes PidServidor answer -1 and a second stop harmless.
    servidor_.reset();
    return r;
}

pid_t RedeProvedor::PidServidor() const { return servidor_ ? servidor_->Pid() : -1; }

// Unlike IniciarServidor, this waits for nothing: a test that needs the collector's results has to
// wait for them itself.
void RedeProvedor::IniciarColetor() { coletor_ = std::make_unique<teste::Processo>(binColetor_.string(), std::vector<std::string>{"-debug"}); }

int RedeProvedor::PararColetor(int sinal) {
    int r = coletor_ ? coletor_->Parar(sinal) : -1;
    coletor_.reset();
    return r;
}

pid_t RedeProvedor::PidColetor() const { return coletor_ ? coletor_->Pid() : -1; }

// Checks every 50 ms whether the second process has ended. It is a local object and never replaces
// coletor_, so PidColetor keeps naming the first collector.
std::optional<int> RedeProvedor::SegundoColetor(std::chrono::milliseconds limite) {
    teste::Processo segundo(binColetor_.string(), {"-debug"});
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
        if (!segundo.Vivo()) return segundo.Esperar();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    segundo.Parar(SIGTERM);  // a clean stop hands its OLTs back at once
    return std::nullopt;
}

void RedeProvedor::DefinirOlt(size_t i, Comportamento c) {
    OltRede& o = Olt(i);
    // Delay and relay mode are both set on each call, so nothing remains of an earlier behaviour.
    // Tarde gives 6500 ms on a normal line, Mudo gives no delay on a silent one, and Normal resets
    // both.
    o.cli->atrasoComandosMs = c == Comportamento::Lento ? kLentoMs : c == Comportamento::Tarde ? kTardeMs : 0;
    o.telnet->Definir(c == Comportamento::Mudo ? ModoRede::Mudo : c == Comportamento::FechaNoMeio ? ModoRede::FechaNoMeio : ModoRede::Normal);
}

void RedeProvedor::DefinirTl1(Comportamento c) {
    tl1_->atrasoComandosMs = c == Comportamento::Lento ? kLentoMs : c == Comportamento::Tarde ? kTardeMs : 0;
    tl1Rede_->Definir(c == Comportamento::Mudo ? ModoRede::Mudo : c == Comportamento::FechaNoMeio ? ModoRede::FechaNoMeio : ModoRede::Normal);
}

void RedeProvedor::DefinirRoteador(size_t j, Comportamento c) {
    // A position out of range throws instead of touching another router.
    RoteadorRede& r = roteadores_.at(j);
    r.ros->atrasoMs = c == Comportamento::Lento ? kLentoMs : c == Comportamento::Tarde ? kTardeMs : 0;
    r.api->Definir(c == Comportamento::Mudo ? ModoRede::Mudo : c == Comportamento::FechaNoMeio ? ModoRede::FechaNoMeio : ModoRede::Normal);
}

void RedeProvedor::NovaGeracaoSnmp(size_t i) {
    OltRede& o = Olt(i);
    // Raised before AgenteDaOlt runs, because that is where the new agent's values are derived
    // from it.
    ++o.geracaoSnmp;
    o.snmp.reset();  // the port is the shared one: the old agent goes first
    o.snmp = AgenteDaOlt(o);
}

// A stopped process keeps its listening socket, and the kernel goes on completing connections for
// it, so clients connect and then wait.
void RedeProvedor::SilenciarBancoGestao(bool silencio) { ::kill(mariadb_->Pid(), silencio ? SIGSTOP : SIGCONT); }

void RedeProvedor::DesligarBancoSistema(bool desligado) {
    // The pool is closed only on the way down, before gfix breaks every attachment.
    if (desligado) banco_->Fechar();
    // the installation's engine configuration and lock folder, so the tool shares the services' locks
    const std::string login = firebird_ ? std::string(" -user ") + teste::ServidorFirebird::kUsuario + " -password '" + firebird_->Senha() + "' "
                                        : std::string(" -user sysdba ");
    // "-shut full" refuses all connections and "-force 0" breaks the existing ones without a
    // waiting period; "-online" undoes the shutdown.
    const std::string comando = "FIREBIRD=" + (Raiz() / "lib/fb").string() + " FIREBIRD_LOCK=" + (Raiz() / "db/fblock").string() +
                                " gfix" + login + (desligado ? "-shut full -force 0 " : "-online ") + caminhoBanco_ +
                                " >/dev/null 2>&1";
    // The tool's output is discarded, so the exit status is the only sign of failure.
    if (std::system(comando.c_str()) != 0) throw std::runtime_error("gfix failed: " + comando);
}

void RedeProvedor::ReiniciarBancoGestao() {
    ::kill(mariadb_->Pid(), SIGCONT);
    // The process was woken just above because, if still paused, it could not act on a request to
    // stop.
    if (!mariadb_->Reiniciar()) throw std::runtime_error("MariaDB did not come back");
}

}  // namespace orvalis::rede
