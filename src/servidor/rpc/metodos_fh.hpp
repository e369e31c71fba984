/*
 * Declares the methods a client can call, the helpers they share and the functions that publish
 * them. A call reaches an instance through the dispatcher, which has already checked the
 * parameters and the access; the method then works on the shared system database, on a device
 * session or on the session's own management-database connection. Results travel back as the
 * return value plus the non-const reference parameters. Failures mostly follow one pattern, seen
 * in NoBancoXNM and Protegido: the detail goes to the log and the caller gets a fixed message with
 * a failure value.
 */
#pragma once
// TMetodosFH: the published class. One instance per client session; its public methods are the
// whole client interface, each published once in the method registry.
#include "common/banco.hpp"
#include "common/datasets.hpp"
#include "common/log.hpp"
#include "servidor/rpc/container.hpp"
#include "servidor/rpc/identidade.hpp"
#include "servidor/methods/xnm/conexao_xnm.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace orvalis {

// Forward declarations are enough, because this header uses these types only by reference; the
// files that include it are spared their headers.
class Registro;
class TMikrotikAPI;
namespace tl1 {
class TTL1;
}
// Passed by const reference to the helpers that insert and edit records, so the full definition is
// needed only where rules are built or read.
struct RegrasGravacao;

// What the dispatcher knows of the call being served.
struct ContextoChamada {
    // Copied from the request by Preparar before the access check, so it is set for free methods
    // as well.
    std::string ip;
    // Resolved by Preparar only for methods whose access is not free; for the others it stays at
    // its default and must not be taken for a logged-in user.
    Identidade identidade;
};

// The parameter order of a published method is part of the client protocol, since LerEntradas
// matches values to inputs by position and not by name. Changing the order here means changing the
// registration and the clients with it. Inputs are limited to the kinds that LerEntradas can
// check: text, integer, boolean, date-time and data sets.
class TMetodosFH {
public:
    // Keeps a reference, not a copy: the container must outlive every session built on it.
    explicit TMetodosFH(TServerContainer1& container) : container_(container) {}

    // Calls of one session run one at a time on the session's instance.
    std::mutex& Trava() { return trava_; }
    // Stores the pointer without owning it. The caller holds the lock from Trava() while setting
    // it and passes null before the object goes away.
    void DefinirChamada(const ContextoChamada* chamada) { chamada_ = chamada; }

    // Sessions, login and access (the frame's own methods).
    bool Login(const std::string& Login, const std::string& Senha, std::string& Erro, std::string& Retorno,
               std::string& Nome, int& ID);
    bool UserIsAdmin(const std::string& Key, int idUsuario, std::string& Erro);
    // Without an Erro parameter, a failure can show only in the returned string or as an
    // exception, which Executar turns into an error answer.
    std::string GetSenhaInformix(const std::string& Key, int ID);
    std::string GeraSenha(const std::string& Key, const std::string& Senha);
    // The bool is the whole answer: with no Erro parameter, a caller cannot tell a denial from a
    // failure that the body has absorbed.
    bool PermissoesVerifica(const std::string& Key, int idOLT, const std::string& Menu);
    std::string GetSenhaTL1(const std::string& Key, int ID);
    std::string GetSenhaUNM(const std::string& Key, int ID);
    int getUsuarioOltID(const std::string& Key, int idServidorAnm2k, int idOLT);
    int getUsuarioOltIdByAPI(const std::string& Key, const std::string& ApiKey);

    // User administration
    std::optional<TFDJSONDataSets> Usuarios(const std::string& Key, std::string& Erro);
    bool UsuariosIncluir(const std::string& Key, const std::string& Nome, const std::string& Login,
                         const std::string& Senha, bool Admin, std::string& Erro, int& ID);
    // Nome, Login and Senha are adjacent strings, so swapping two of them still compiles. Check
    // the order against the registration whenever this signature is touched.
    bool UsuariosEditar(const std::string& Key, int ID, const std::string& Nome, const std::string& Login,
                        const std::string& Senha, bool Admin, std::string& Erro);
    bool UsuariosExcluir(const std::string& Key, int ID, std::string& Erro);
    // Takes an ID beside the login and has no Erro, so true and false are the only answers it can
    // give.
    bool UsuariosJaCadastrado(const std::string& Key, int ID, const std::string& Login);
    bool UsuariosoOltIncluir(const std::string& Key, int idUsuario, int idOLT, std::string& Erro);
    bool UsuariosOltExcluir(const std::string& Key, int ID, std::string& Erro);
    std::optional<TFDJSONDataSets> UsuariosOltsListar(const std::string& Key, std::string& Erro);
    bool UsuariosOltsConfigurarApiKey(const std::string& Key, int uoID, const std::string& ApiKey);
    std::optional<TFDJSONDataSets> PermissoesListar(const std::string& Key, int idUsuario, int idOLT, std::string& Erro);
    // Erro is a const reference here, so the body cannot hand a message back through it; the
    // returned bool is what the caller has to go by.
    bool PermissoesAddEdit(const std::string& Key, int idUsuario, int idOLT, const TFDJSONDataSets& Dados,
                           const std::string& Erro);
    // Erro stands between the inputs. If it is published as an output, LerEntradas skips it and
    // the client's list holds two values, Key and ID, in that order.
    std::optional<TFDJSONDataSets> UsuarioAnm2kAutorizados(const std::string& Key, std::string& Erro, int ID);
    std::optional<TFDJSONDataSets> UsuarioOltsAutorizadas(const std::string& Key, int idServidor, int idUsuario,
                                                          std::string& Erro);

    // TL1-backed methods
    bool TL1AutorizaOnu(const std::string& Key, int ID, int Slot, int Pon, const std::string& Modelo, const std::string& Serial,
                        const std::string& Nome, std::string& Erro);
    bool TL1DesautorizaOnu(const std::string& Key, int ID, int Slot, int Pon, const std::string& Serial, std::string& Erro);
    bool TL1RebootONU(const std::string& Key, int ID, int Slot, int Pon, const std::string& Serial, std::string& Erro);
    bool TL1ResetaFabricaONU(const std::string& Key, int ID, int Slot, int Pon, const std::string& Serial, std::string& Erro);
    // Six strings in a row, from IP to IpStop, followed by a bool: the compiler accepts them in
    // any order, so callers must follow this one exactly.
    bool TL1ConfigurarDHCP(const std::string& Key, int ID, int Slot, int Pon, const std::string& Serial, const std::string& IP,
                           const std::string& Mask, const std::string& DNS1, const std::string& DNS2, const std::string& IpStart,
                           const std::string& IpStop, bool Ativado, std::string& Erro);
    bool TL1ConfigurarUsuarioWeb(const std::string& Key, int ID, int Slot, int Pon, const std::string& Serial,
                                 const std::string& Login, const std::string& Senha, std::string& Erro);
    bool TL1ConfigurarWIFI(const std::string& Key, int ID, int Slot, int Pon, const std::string& Serial, bool Ativado, bool Oculto,
                           int Numero, int Canal, int Potencia, const std::string& SSID, const std::string& Senha,
                           const std::string& Modo, const std::string& Auth, const std::string& Encrypt, std::string& Erro);
    bool TL1OnuDeletarVlan(const std::string& Key, int uoID, int Slot, int Pon, const std::string& Serial, int Porta, std::string& Erro);
    // One bool carries both the state and a failure to read it; Erro is the only place where the
    // two can be told apart.
    bool TL1OnuLigada(const std::string& Key, int uoID, int Slot, int Pon, const std::string& Serial, std::string& Erro);
    // An optional without a value and a table without rows are different answers: the first means
    // that the listing failed, the second that there was nothing to list.
    std::optional<TFDJSONDataSets> TL1NaoAutorizados(const std::string& Key, int ID, std::string& Erro);
    std::optional<TFDJSONDataSets> TL1ListaLan(const std::string& Key, int uoID, int Slot, int Pon, const std::string& Serial, std::string& Erro);
    std::optional<TFDJSONDataSets> TL1ListaUsuariosWeb(const std::string& Key, int uoID, int Slot, int Pon, const std::string& Serial,
                                                       std::string& Erro);
    std::optional<TFDJSONDataSets> TL1OnuWifiListar(const std::string& Key, int uoID, int Slot, int Pon, const std::string& Serial,
                                                    std::string& Erro);
    std::optional<TFDJSONDataSets> TL1WanListar(const std::string& Key, int uoID, int Slot, int Pon, const std::string& Serial, std::string& Erro);
    std::optional<TFDJSONDataSets> TL1OnuSinal(const std::string& Key, int uoID, int Slot, int Pon, const std::string& Serial, std::string& Erro);
    bool TL1Teste(const std::string& Key, const std::string& Host, const std::string& Login, const std::string& Senha, int Porta,
                  std::string& Erro);
    bool TL1TesteByID(const std::string& Key, int ID, std::string& Erro);

    // Router-backed methods
    std::optional<TFDJSONDataSets> MikrotikConectadosListar(const std::string& Key, int idMIkrotik, bool PPPoE, bool DHCP, std::string& Erro);
    bool MikrotikDesconectaCliente(const std::string& Key, int idMIkrotik, bool PPPoE, const std::string& Login, std::string& Erro);
    // Has no Key parameter. If its access is not free, Preparar takes the key from the
    // Authorization header instead of the first input.
    bool MikrotikTeste(int ID, std::string& Erro, std::string& Retorno);

    // Configuration lookups
    bool PegaConfigsEspecificasOLT(const std::string& Key, int idOLT, int& Modo, int& Tipo, std::string& WebLogin,
                                   std::string& WebSenha, bool& Reboot, bool& DHCP);
    // The ten results come back through references, eight of them bools in a row, so a swapped
    // pair compiles without a warning. There is no Erro: the return value alone says whether they
    // may be used.
    bool PegaConfigsEspecificasONU(const std::string& Key, int idOLT, const std::string& Modelo, int& Modo, int& Tipo, bool& L1,
                                   bool& L2, bool& L3, bool& L4, bool& W1, bool& W2, bool& W3, bool& W4);
    bool PegaConfigsEspecificasDhcpOLT(const std::string& Key, int idOLT, std::string& IP, std::string& Mask, std::string& Dns1,
                                       std::string& Dns2, std::string& IpInicial, std::string& IpFinal);
    // The VLAN is the return value itself, with no Erro beside it, so a caller must know which
    // number the body uses for failure.
    int PegaVlanPadrao(const std::string& Key, int idOLT, int Slot, int Porta);

    // Inventory
    std::optional<TFDJSONDataSets> Anm2kListar(const std::string& Key, std::string& Erro);
    // Dados arrives already checked by conv::DataSets in the dispatcher. Which columns may be
    // written is a separate matter, which the inventory helpers below take as RegrasGravacao.
    bool Anm2kIncluir(const std::string& Key, const TFDJSONDataSets& Dados, std::string& Erro, int& ID);
    bool Anm2kEditar(const std::string& Key, const TFDJSONDataSets& Dados, std::string& Erro);
    bool Anm2kExcluir(const std::string& Key, int ID, std::string& Erro);
    std::optional<TFDJSONDataSets> OltsListar(const std::string& Key, std::string& Erro);
    bool OltsIncluir(const std::string& Key, const TFDJSONDataSets& Dados, std::string& Erro, int& ID);
    bool OltsEditar(const std::string& Key, const TFDJSONDataSets& Dados, std::string& Erro);
    bool OltsExcluir(const std::string& Key, int ID, std::string& Erro);
    std::optional<TFDJSONDataSets> OltsConfigsPadroes(const std::string& Key, int idOLT, std::string& Erro);
    bool OltsConfigsPadroesSalvar(const std::string& Key, const TFDJSONDataSets& Dados, std::string& Erro, int& ID);
    std::optional<TFDJSONDataSets> OltsConfigsOnusListar(const std::string& Key, int idOLT, std::string& Erro);
    // Serves both adding and editing, and reports the row through ID in either case; the separate
    // Incluir and Editar methods above split that work.
    bool OltsConfigsOnusAddEdit(const std::string& Key, const TFDJSONDataSets& Dados, std::string& Erro, int& ID);
    bool OltsConfigsOnusDel(const std::string& Key, int ID, std::string& Erro);
    std::optional<TFDJSONDataSets> OltsConfigsVlansListar(const std::string& Key, int idOLT, std::string& Erro);
    bool OltsConfigsVlansAddEdit(const std::string& Key, const TFDJSONDataSets& Dados, std::string& Erro, int& ID);
    bool OltsConfigsVlansDel(const std::string& Key, int ID, std::string& Erro);
    std::optional<TFDJSONDataSets> MikrotikListar(const std::string& Key, std::string& Erro);
    bool MikrotikIncluir(const std::string& Key, const std::string& Nome, const std::string& Host, const std::string& Login,
                         const std::string& Senha, int Porta, std::string& Erro, int& ID);
    bool MikrotikEditar(const std::string& Key, int ID, const std::string& Nome, const std::string& Host,
                        const std::string& Login, const std::string& Senha, int Porta, std::string& Erro);
    bool MikrotikExcluir(const std::string& Key, int ID, std::string& Erro);
    std::string TesteSimples();

    // Vendor management databases
    std::optional<TFDJSONDataSets> Anm2kListarOlts(const std::string& Key, std::string& Erro, int ID);
    // IDsOLTs is plain text to the dispatcher, which checks no more than its length. Its format
    // has to be verified in the body before it gets anywhere near a query.
    std::optional<TFDJSONDataSets> ListarONUs2(const std::string& Key, int idServidor, const std::string& IDsOLTs, int Slot, int Pon,
                                               std::string& Erro);
    int getNumeroONU(const std::string& Key, int idServidor, const std::string& Serial, std::string& Erro);
    bool InformixTeste(const std::string& Key, const std::string& Host, const std::string& Login, const std::string& Senha,
                       const std::string& Server, std::string& Erro);
    bool InformixTesteByID(const std::string& Key, int ID, std::string& Erro);
    bool Unm2000Teste(const std::string& Key, const std::string& Host, int Porta, const std::string& Login, const std::string& Senha,
                      std::string& Erro);
    bool Unm2000TesteByID(const std::string& Key, int ID, std::string& Erro);
    // Answers through four references and has no Erro; on false their contents should not be
    // relied on.
    bool OltsDetalhes(const std::string& Key, int IdUOLT, int& Codigo, std::string& IP, std::string& Nome, std::string& Modelo);
    std::string TotalOnus(int idServidor);
    std::string LogServidor(int idANM2K);

    // Alarms
    std::optional<TFDJSONDataSets> ListarAlarmes(const std::string& Key, int idANM2K, int Nivel, std::string& Erro);
    std::optional<TFDJSONDataSets> AlarmesONUs(const std::string& Key, int uoID, int Tipo, const std::string& Serial, std::string& Erro);
    std::optional<TFDJSONDataSets> AlarmesTipos(const std::string& Key, const std::string& TipoServidor, int CodigoAlarme,
                                                std::string& Erro);
    std::optional<TFDJSONDataSets> AlarmesTiposListaPesquisa(const std::string& Key, std::string& Erro);
    bool AlarmesEditarRegistro(const std::string& Key, const TFDJSONDataSets& tblAlarme, std::string& Erro);

    // Internal helpers, not published.
    bool ConectaTL1(int uoID, tl1::TTL1& TL1, std::string& Erro);
    // Works on an API object owned by the caller, so the connection lives as long as that object
    // and is not kept in the session.
    bool ConectaMikrotik(int id, TMikrotikAPI& API, std::string& Erro);
    int getIdUsuarioByKey(const std::string& Key);
    int getIdOltByID(int ID);
    // Connects the session's management-database connection to server idServidor.
    bool ConectaBancoXNM(int idServidor, std::string& Erro);

private:
    // The pool of the system database, shared by all sessions. The management databases are
    // reached through xnm_ instead, which belongs to this session alone.
    PoolBanco& Banco() { return container_.BancoSistema(); }
    // The shape of every listing method: run one query, blank the stored secrets, answer the
    // table in a container; on an error log it, set `Erro` to the fixed message, answer none.
    std::optional<TFDJSONDataSets> Listar(const char* metodo, std::string& Erro, const std::string& mensagem,
                                          const std::string& sql, const ParametrosSql& parametros,
                                          const std::string& nomeTabela,
                                          std::initializer_list<std::string_view> segredos = {});
    // Refers to the dispatcher's object, which lasts only as long as the call: copy what is needed
    // later, and do not keep the reference in a field or in another thread.
    const ContextoChamada& Chamada() const;
    // The shape of every TL1 method: a session for the grant, one operation, the session freed.
    bool AcaoTL1(const char* metodo, int uoID, std::string& Erro, const std::string& mensagem,
                 const std::function<bool(tl1::TTL1&, std::string&)>& operacao);
    // The operation fills the table it is given and returns whether it succeeded, so a false
    // result can be told from an empty listing.
    std::optional<TFDJSONDataSets> ListagemTL1(const char* metodo, int uoID, std::string& Erro, const std::string& mensagem,
                                               const std::function<bool(tl1::TTL1&, Tabela&, std::string&)>& operacao);
    // One row of olts_configs or olts_configs_onus of the grant's OLT; false when there is none.
    bool LerConfiguracao(const char* metodo, const std::string& sql, int idOLT, const ParametrosSql& extra,
                         const std::function<void(const Tabela&)>& ler);
    // Shapes shared by the inventory methods.
    bool IncluirRegistro(const char* metodo, std::string& Erro, const std::string& mensagem, const std::string& tabela,
                         const TFDJSONDataSets& Dados, int& ID, const RegrasGravacao& regras);
    // The table name becomes part of the SQL text, because a name cannot be a bound parameter. It
    // must come from the code and not from the client; the same holds for the helpers around this
    // one.
    bool EditarRegistro(const char* metodo, std::string& Erro, const std::string& mensagem, const std::string& tabela,
                        const TFDJSONDataSets& Dados, const RegrasGravacao& regras);
    bool ExcluirPorId(const char* metodo, std::string& Erro, const std::string& mensagem, const std::string& tabela, int ID);
    // The duplicate test comes in three pieces: a text, a condition and the columns it concerns.
    // An initializer_list does not own its elements, so the list may be read during the call but
    // not stored.
    bool SalvarSemDuplicar(const char* metodo, std::string& Erro, const std::string& mensagem, const std::string& tabela,
                           const TFDJSONDataSets& Dados, int& ID, const std::string& duplicado,
                           const std::string& condicaoDuplicado, std::initializer_list<const char*> colunasDuplicado);
    std::string LerSenhaServidor(const char* metodo, const char* coluna, int ID);

    // The shape of the methods that read a management database: a raised error gives the fixed
    // message and a log line, and drops the connection.
    template <class R, class Corpo>
    R NoBancoXNM(const char* metodo, std::string& Erro, const std::string& mensagem, R falha, Corpo&& corpo) {
        // R is deduced from falha, and the body's result must convert to it. A listing therefore
        // passes an empty std::optional<TFDJSONDataSets>, since std::nullopt would make R the
        // wrong type. Only exceptions derived from std::exception are caught here.
        try {
            return corpo();
        } catch (const std::exception& e) {
            xnm_.Fechar();  // the next call reconnects rather than reuse a connection in doubt
            // Replaces whatever the body had already put in Erro. Other output parameters keep the
            // values they had when the error was raised.
            Erro = mensagem;
            SalvarLog(std::string("Erro [") + metodo + "]: " + MensagemErro(e));
            return falha;
        }
    }
    Tabela ServidorXNM(int ID);

    // Shared with the other sessions, so the lock of this session does not protect it.
    TServerContainer1& container_;
    // Has no lock of its own here: it relies on the calls of a session running one at a time.
    ConexaoXNM xnm_;  // BancoDadosXNM: opened by the session's first call that needs it
    // Null outside a call and not owned.
    const ContextoChamada* chamada_ = nullptr;
    // A mutex can be neither copied nor moved, so neither can the session object; it has to be
    // handed around by pointer or reference.
    std::mutex trava_;
};

// Method groups add their methods to the registry.
void PublicarMetodosAcesso(Registro& r);
// A method left out of these functions does not exist for clients: Achar finds nothing and
// Preparar answers 400. Despachante holds the registry as const, so the groups have to be
// published before calls are served.
void PublicarMetodosUsuarios(Registro& r);
void PublicarMetodosTL1(Registro& r);
void PublicarMetodosMikrotik(Registro& r);
void PublicarMetodosConfiguracoes(Registro& r);
void PublicarMetodosInventario(Registro& r);
void PublicarMetodosXNM(Registro& r);
void PublicarMetodosAlarmes(Registro& r);

// Runs a method body under the house rule for failures: an error raised while working is
// logged as "Erro [metodo]: " + its message, `erro` (when given) gets the method's fixed
// message, and the method answers `falha`.
// Blanks the given columns of every row: stored secrets never leave the server.
void EsconderSegredos(Tabela& t, std::initializer_list<std::string_view> colunas);

// The counterpart of NoBancoXNM for work that does not use xnm_: it closes no connection, and as a
// free function it needs no session. R is deduced from falha here too.
template <class R, class Corpo>
R Protegido(const char* metodo, std::string* erro, const std::string& mensagem, R falha, Corpo&& corpo) {
    try {
        return corpo();
    } catch (const std::exception& e) {
        // Null is allowed for methods that have no Erro parameter; the failure then shows only in
        // the log and in falha.
        if (erro) *erro = mensagem;
        SalvarLog(std::string("Erro [") + metodo + "]: " + e.what());
        // The exception ends here, so Executar sees an ordinary return and answers status 200 with
        // this value under "result". The client must look at the value and the message, not at the
        // status.
        return falha;
    }
}

}  // namespace orvalis
