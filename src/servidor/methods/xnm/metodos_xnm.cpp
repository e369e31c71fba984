// Vendor management databases: connection tests, the OLTs a management server knows, the ONU
// list and two small lookups.
#include "common/cifra.hpp"
#include "common/texto.hpp"
#include "sql/sistema.hpp"
#include "sql/anm2000.hpp"
#include "sql/unm2000.hpp"
#include "servidor/methods/xnm/acesso_xnm.hpp"
#include "servidor/methods/xnm/conexao_xnm.hpp"
#include "servidor/methods/xnm/lista_onus.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"
#include "servidor/methods/xnm/sessao_xnm.hpp"

#include <soci/soci.h>

#include <future>

namespace orvalis {

namespace {

// Longest `IDsOLTs` text ListarONUs2 will read, in bytes and not in ids: four-digit ids with a
// comma after each leave room for 800. The registration below repeats the figure in TextoAte, so
// the two change together.
constexpr size_t kMaxIdsOlts = 4000;
// Longest serial, in bytes, that getNumeroONU sends to the management database.
constexpr size_t kMaxTexto = 255;

// Connects first, because the kind of the open connection picks the ANM or UNM form of the
// statement. With no such server ConectaBancoXNM has already filled `Erro`, so the empty result
// goes back as it is.
std::optional<TFDJSONDataSets> Anm2kListarOlts(TMetodosFH& c, const std::string&, std::string& Erro, int ID) {
    Erro.clear();
    using Resultado = std::optional<TFDJSONDataSets>;
    return NoBancoXNM(c, "Anm2kListarOlts", Erro, "Erro ao listar OLTs do Servidor", Resultado(), [&]() -> Resultado {
        if (!ConectaBancoXNM(c, ID, Erro)) return std::nullopt;
        const std::string sql = MontarSql(DuasFormas(sql::anm2000::olts, sql::unm2000::olts), c.Xnm().Tipo());
        try {
            Tabela t = ComTipos(Consultar(c.Xnm().Sessao(), sql, {}, "tblAnm2kListarOlts"),
                                {{"systemid", TipoCampo::Inteiro64}});
            return TFDJSONDataSets(std::move(t));
        } catch (const soci::soci_error& e) {
            // a connection dropped mid-query reads like a refused one: its text for administrators
            Erro = ErroXnmParaQuem(c, "Anm2kListarOlts", e.get_error_message(), "Erro ao listar OLTs do Servidor");
            // The exception ends in this catch and never reaches the one in NoBancoXNM that closes
            // the connection, so it is closed here; otherwise the next call would reuse a
            // connection in doubt.
            c.Xnm().Fechar();
            return std::nullopt;
        }
    });
}

// Builds the list in three steps: checks the asked OLTs, reads the server's kind and the caller's
// visible OLTs from the system database, then copies five tables into memory and joins them there.
// Bad input is refused before any database is touched.
std::optional<DataSetsJson> ListarONUs2(TMetodosFH& c, const std::string&, int idServidor, const std::string& IDsOLTs, int Slot,
                                        int Pon, std::string& Erro) {
    Erro.clear();
    using Resultado = std::optional<DataSetsJson>;
    // The optional keeps two cases apart: an empty text gives an empty set, meaning every OLT,
    // while a malformed or over-long text gives nothing and is refused. So "10, 20" reads as two
    // ids and "10;20" is an error.
    const auto olts = IDsOLTs.size() <= kMaxIdsOlts ? LerIdsOlts(IDsOLTs) : std::nullopt;
    if (!olts) {
        Erro = "IDsOLTs inválido: informe números separados por vírgula";
        return std::nullopt;
    }
    return NoBancoXNM(c, "ListarONUs2", Erro, "Erro ao listar ONUs", Resultado(), [&]() -> Resultado {
        std::string tipo;
        std::optional<std::set<long long>> visiveis;
        {
            // The lease lives only in this block and is back in the pool before the management
            // server is contacted, which may take long to answer.
            auto s = c.Banco().Obter();
            tipo = getTipoServidor(*s, idServidor);
            visiveis = OltsVisiveis(*s, c.Chamada().identidade, idServidor);
        }
        // Only an unknown server or a failed read of its row returns false here; a refused
        // connection raises FalhaConexaoXNM, which NoBancoXNM turns into the caller's message.
        if (!ConectaBancoXNM(c, idServidor, Erro)) return std::nullopt;
        // The condition follows the named server's kind; the connection picks the body.
        const auto tipoServidor = TipoDoServidor(tipo).value_or(c.Xnm().Tipo());
        // Both sets narrow the list: with OLTs 10 and 20 asked and 20 and 30 visible, only ONUs of
        // OLT 20 come back. An empty `olts` asks for every OLT but is still held to `visiveis`
        // when that is given.
        MacrosSql macros{{"condicoes", CondicaoOnus(tipoServidor, *olts, visiveis, Slot, Pon)}};
        // Declared before the future on purpose. If a copy below raises, the future's destructor
        // waits for the running thread first, and only then are `lista` and the other locals it
        // uses by reference destroyed.
        ListaOnusMemoria lista;
        // The system database's part is read on a second thread (with a lease of its own) while
        // the management database's rows are copied: they fill different tables.
        auto sistema = std::async(lista.CopiasParalelas() ? std::launch::async : std::launch::deferred, [&] {
            // Taken inside the task so that the lease belongs to the thread that uses it. In the
            // deferred case this body runs on the calling thread, at `sistema.get()`.
            auto s = c.Banco().Obter();
            lista.TiposAlarmes(*s, std::string(sql::sistema::xnm::tipos_alarmes), tipo);
            lista.TiposPlacas(*s, std::string(sql::sistema::xnm::tipos_placas), tipo);
            lista.Snmp(*s, std::string(sql::sistema::xnm::onus_snmp));
        });
        // Only the ONU statement takes the conditions; the alarms are read without them and the
        // join keeps those that match a listed ONU. Both statements share the session's one
        // connection, so they run one after the other on this thread.
        lista.Onus(c.Xnm().Sessao(), MontarSql(DuasFormas(sql::anm2000::onus, sql::unm2000::onus), c.Xnm().Tipo(), macros));
        lista.Alarmes(c.Xnm().Sessao(), MontarSql(DuasFormas(sql::anm2000::alarmes_atuais, sql::unm2000::alarmes_atuais), c.Xnm().Tipo()));
        // Waits for the second thread, or runs the three copies now when they were deferred, and
        // raises again here an error from them. It must come before JuntarJson, which commits the
        // copies and joins all five tables.
        sistema.get();
        return DataSetsJson{lista.JuntarJson()};
    });
}

// Answers 0 on every failure, with the reason in `Erro`, so a caller has to look at `Erro` and not
// only at the number.
int getNumeroONU(TMetodosFH& c, const std::string&, int idServidor, const std::string& Serial, std::string& Erro) {
    Erro.clear();
    return NoBancoXNM(c, "getNumeroONU", Erro, "Erro ao pegar o número da ONU", 0, [&]() -> int {
        if (!ConectaBancoXNM(c, idServidor, Erro)) return 0;
        std::string tipo;
        {
            auto s = c.Banco().Obter();
            // The statement follows the stored kind, not the connection: the exact text "ANM"
            // picks the ANM form and any other value the UNM one.
            tipo = getTipoServidor(*s, idServidor);
        }
        Tabela t;
        // An over-long serial skips the query and leaves `t` empty, so it gets the same "not
        // found" answer as a serial the database does not know.
        if (Serial.size() <= kMaxTexto)
            t = Consultar(c.Xnm().Sessao(), std::string(tipo == "ANM" ? sql::anm2000::numero_onu : sql::unm2000::numero_onu), {Serial});
        if (t.Vazia()) {
            Erro = "Registro não localizado!";
            return 0;
        }
        // Only the first row counts when the serial matches several.
        return int(t.Inteiro(0, "numero"));
    });
}

// The connection tests build a connection of their own and never touch the session's; they wait
// on the management database no longer than the session's connection would.
bool TestarInformix(const Configuracao& config, const std::string& Server, const std::string& Login,
                    const std::string& SenhaCifrada, std::string& Erro) {
    // The password is unscrambled here, so callers pass it as stored; TestarUnm below expects it
    // already in plain form.
    return TestarConexao(
        "odbc", ConexaoOdbcComTempos(ConexaoInformix(config.informixOdbc, Server, Login, DecifrarSenha(SenhaCifrada)), TemposXNM(config)),
        Erro);
}

bool TestarUnm(const Configuracao& config, const std::string& Host, int Porta, const std::string& Login, const std::string& Senha,
               std::string& Erro) {
    return TestarConexao("mysql", ConexaoMySql(Host, Porta, Login, Senha, {}, TemposXNM(config)), Erro);
}

// The lease ends with this function, so the tests by ID hold no system connection while they wait
// on the remote server. An unknown ID gives an empty table, which callers check before reading row
// 0.
Tabela ServidorXNM(TMetodosFH& c, int ID) {
    auto s = c.Banco().Obter();
    return Consultar(*s, std::string(sql::sistema::xnm::servidor_xnm), {ID});
}

// The unnamed second text is Host. It keeps its place because the published names are matched to
// the parameters by position.
bool InformixTeste(TMetodosFH& c, const std::string&, const std::string&, const std::string& Login, const std::string& Senha,
                               const std::string& Server, std::string& Erro) {
    Erro.clear();
    // The password comes scrambled, as stored; Host is not used by Informix.
    return Protegido("InformixTeste", &Erro, "Erro ao testar Informix", false,
                     [&] { return TestarInformix(c.Container().Config(), Server, Login, Senha, Erro); });
}

bool InformixTesteByID(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("InformixTesteByID", &Erro, "Erro ao testar Informix by ID", false, [&] {
        Tabela s = ServidorXNM(c, ID);
        if (s.Vazia()) {
            Erro = "Registro não localizado!";
            return false;
        }
        // INFORMIX_SENHA goes on as stored, since TestarInformix unscrambles it.
        return TestarInformix(c.Container().Config(), s.Texto(0, "INFORMIX_SERVER"), s.Texto(0, "INFORMIX_LOGIN"),
                              s.Texto(0, "INFORMIX_SENHA"), Erro);
    });
}

// Unlike InformixTeste, takes the password in plain form and hands it on unchanged.
bool Unm2000Teste(TMetodosFH& c, const std::string&, const std::string& Host, int Porta, const std::string& Login,
                              const std::string& Senha, std::string& Erro) {
    Erro.clear();
    return Protegido("Unm2000Teste", &Erro, "Erro ao testar UNM2000", false, [&] { return TestarUnm(c.Container().Config(), Host, Porta, Login, Senha, Erro); });
}

bool Unm2000TesteByID(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("Unm2000TesteByID", &Erro, "Erro ao testar UNM2000 by ID", false, [&] {
        Tabela s = ServidorXNM(c, ID);
        if (s.Vazia()) {
            Erro = "Registro não localizado!";
            return false;
        }
        // UNM_SENHA is unscrambled here because TestarUnm does not do it.
        return TestarUnm(c.Container().Config(), s.Texto(0, "UNM_HOST"), int(s.Inteiro(0, "UNM_PORTA")), s.Texto(0, "UNM_LOGIN"),
                         DecifrarSenha(s.Texto(0, "UNM_SENHA")), Erro);
    });
}

// Has no `Erro` output, hence the null pointer given to Protegido: an unknown id and a database
// failure both answer false. For an unknown id the outputs stay at 0 and empty.
bool OltsDetalhes(TMetodosFH& c, const std::string&, int IdUOLT, int& Codigo, std::string& IP, std::string& Nome,
                              std::string& Modelo) {
    Codigo = 0, IP.clear(), Nome.clear(), Modelo.clear();
    return Protegido("OltsDetalhes", nullptr, "", false, [&] {
        auto s = c.Banco().Obter();
        Tabela t = Consultar(*s, std::string(sql::sistema::xnm::olts_detalhes), {IdUOLT});
        if (t.Vazia()) return false;
        Codigo = int(t.Inteiro(0, "CODIGO"));
        IP = t.Texto(0, "IP");
        Nome = t.Texto(0, "NOME_REMOTO");
        Modelo = t.Texto(0, "MODELO");
        return true;
    });
}

// This method and the next answer an empty text for every server and touch no database.
std::string TotalOnus(TMetodosFH&, int) { return {}; }
std::string LogServidor(TMetodosFH&, int) { return {}; }

}  // namespace

// Each list of names follows the order of the function's parameters after TMetodosFH&, so a
// parameter added, removed or moved has to change in both places. AcessoAoServidor is given the
// name of the parameter that carries the server's id, which is why there is one rule for "ID" and
// another for "idServidor".
void PublicarMetodosXnm(Registro& r) {
    const Acesso adm = Acesso::Administrador();
    // Methods that name a management server: administrators, or a key holding a grant on one of
    // its OLTs.
    const Acesso doServidor = AcessoAoServidor("ID"), doServidorOnus = AcessoAoServidor("idServidor");
    // Every method that opens a management database runs on the pool of its own kind.
    r.AdicionarBancoXNM(Publicar("Anm2kListarOlts", Anm2kListarOlts, {"Key", "Erro", "ID"}, doServidor));
    // Each ONU list holds whole tables of the management system in memory while it is built.
    r.AdicionarBancoXNM(Publicar("ListarONUs2", ListarONUs2, {"Key", "idServidor", "IDsOLTs", "Slot", "Pon", "Erro"}, doServidorOnus)
                            .TextoAte("IDsOLTs", 4000)
                            .Simultaneas("max_listar_onus", 4));
    r.AdicionarBancoXNM(Publicar("getNumeroONU", getNumeroONU, {"Key", "idServidor", "Serial", "Erro"}, doServidorOnus));
    r.AdicionarBancoXNM(Publicar("InformixTeste", InformixTeste, {"Key", "Host", "Login", "Senha", "Server", "Erro"}, adm));
    r.AdicionarBancoXNM(Publicar("InformixTesteByID", InformixTesteByID, {"Key", "ID", "Erro"}, adm));
    r.AdicionarBancoXNM(Publicar("Unm2000Teste", Unm2000Teste, {"Key", "Host", "Porta", "Login", "Senha", "Erro"}, adm));
    r.AdicionarBancoXNM(Publicar("Unm2000TesteByID", Unm2000TesteByID, {"Key", "ID", "Erro"}, adm));
    // Reads only the system database, so it is registered with the plain Adicionar and takes no
    // place in the management databases' pool. Access is decided by the grant whose id arrives in
    // IdUOLT.
    r.Adicionar(Publicar("OltsDetalhes", OltsDetalhes, {"Key", "IdUOLT", "Codigo", "IP", "Nome", "Modelo"},
                         Acesso::DonoDaConcessao("IdUOLT")));
    r.Adicionar(Publicar("TotalOnus", TotalOnus, {"idServidor"}, Acesso::Autenticado()));
    r.Adicionar(Publicar("LogServidor", LogServidor, {"idANM2K"}, Acesso::Autenticado()));
}

}  // namespace orvalis
