#pragma once
// The method registry: every published method is described once, by the C++ signature of the
// function that serves it and its parameter names, and dispatch, JSON marshalling, access checks and the client proxy are all
// derived from that description.
//
// A method is any callable whose first parameter is the session's state (a class derived from
// EstadoSessao, by reference); the remaining parameters are the published ones.
// Parameter kinds by C++ type:  const std::string& / int / bool / DataHora / const
// TFDJSONDataSets&  are inputs; std::string& / int& / bool& / DataHora& are out parameters.
// Results: void, bool, int, std::string, DataHora or std::optional<TFDJSONDataSets> (no
// container on failure travels as null), or std::optional<DataSetsJson> for a container built
// straight in its wire form (published as a container all the same).
#include "common/datasets.hpp"
#include "common/json.hpp"
#include "common/texto.hpp"
#include "servidor/rpc/estado_sessao.hpp"
#include "dominio/identidade.hpp"

#include <boost/json/value.hpp>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace orvalis {

class TServerContainer1;

enum class TipoParam { Texto, Inteiro, Booleano, DataHora, DataSets };
enum class Direcao { Entrada, Saida };
std::string_view NomeTipoParam(TipoParam tipo);

// The longest text an input parameter takes unless its method declares more: the size of
// the widest ordinary column and of every device field. Checked at the door, before any work.
inline constexpr size_t kMaxTextoPadrao = 255;

struct ParamInfo {
    std::string nome;
    Direcao direcao;
    TipoParam tipo;
    size_t maxTexto = kMaxTextoPadrao;  // text inputs: the most characters accepted
    bool segredo = false;  // a password or a key: masked wherever the call is recorded
};

// Whether a parameter's (or a container column's) name says it holds a secret: a password
// ("Senha", "SipSenha", "PPPoE_Senha"), a key ("Key", "ApiKey", "API_KEY"), an SNMP community.
// Every parameter so named is a secret from the moment it is published; Metodo::Segredo marks
// one whose name does not say it.
bool NomeDeSegredo(std::string_view nome);

// A method that changes something (users, grants, keys, inventory, settings, a device): each
// call that ran its body leaves one row in the audit trail once its answer is known.
struct Auditoria {
    // What the call acts on, as text: literal pieces and parameter values in order.
    struct Pedaco {
        std::string texto;      // a literal piece (when `parametro` is empty)
        std::string parametro;  // an input or out parameter whose value goes here
        std::string coluna;     // of a container input: the column of its first record
        bool olt = false;       // the parameter names a grant (usuarios_olts.ID): its OLT goes here
    };
    std::vector<Pedaco> alvo;
};

// A call that cannot be carried out as sent; answers the given HTTP status.
struct ErroChamada : std::runtime_error {
    int status;
    ErroChamada(int s, const std::string& m) : std::runtime_error(m), status(s) {}
};

// The inputs of one call, already checked against the declared types, by parameter name.
class Entradas {
public:
    Entradas(const std::vector<ParamInfo>& params, const std::vector<boost::json::value>& valores)
        : params_(params), valores_(valores) {}
    const boost::json::value* Obter(std::string_view nome) const;
    std::optional<int> Inteiro(std::string_view nome) const;

private:
    const std::vector<ParamInfo>& params_;
    const std::vector<boost::json::value>& valores_;
};

// The access rule of a method, checked before its body runs. Answers nothing when the call may
// proceed, else the HTTP status that refuses it (401 or 403).
struct Acesso {
    enum class Tipo { Livre, Autenticado, Administrador, Regra };
    Tipo tipo = Tipo::Autenticado;
    // For Tipo::Regra: decides on an authenticated caller; administrators always pass.
    using Regra = std::function<bool(TServerContainer1&, const Identidade&, const Entradas&)>;
    Regra regra;
    // The parameters the rule reads: each must be an integer input of the method, which the
    // registry checks when the method is added (a misspelt name stops the start, not a call).
    std::vector<std::string> parametros;
    // Who the rule admits, in words, for the API reference (empty: the rule's parameters name it).
    std::string descricao;

    static Acesso Livre() { return {Tipo::Livre, {}, {}}; }
    static Acesso Autenticado() { return {Tipo::Autenticado, {}, {}}; }
    static Acesso Administrador() { return {Tipo::Administrador, {}, {}}; }
    static Acesso Por(Regra r, std::vector<std::string> parametros = {}) {
        return {Tipo::Regra, std::move(r), std::move(parametros)};
    }
    // The caller must own the grant (usuarios_olts.ID) named by the parameter; an API key
    // reaches its own grant only.
    static Acesso DonoDaConcessao(std::string parametro);
    // The caller's user must hold a router grant (usuarios_mikrotiks) on the router
    // (mikrotiks.ID) named by the parameter; an API key reaches routers through its user's
    // router grants only.
    static Acesso ConcessaoDoMikrotik(std::string parametro);
};

// Where a method's body runs. Methods that wait on slow peers get threads of their own, so that
// the methods answered from the system database (Login among them) are never stuck behind them;
// each such pool also caps the calls one user has in flight (429 past it).
enum class PoolMetodo {
    Geral,        // the general workers: methods that only use the system database
    Dispositivo,  // talks to a device (OLT, TL1, router)
    BancoXNM,     // reads a vendor management database (ANM2000 through ODBC, UNM2000 MySQL)
};

// A bound on the calls of one method in flight at once, all users together: the setting
// `[servidor] chave`, or `padrao` when it is missing. Past it a call is answered 503 at once,
// before it waits for a thread.
struct LimiteSimultaneas {
    std::string chave;
    long long padrao = 0;
};

struct Metodo {
    std::string nome;
    std::vector<ParamInfo> parametros;
    std::optional<TipoParam> resultado;
    Acesso acesso;
    bool temKey = false;   // the first parameter is "Key"
    bool imediato = false; // does no I/O: may run on the network thread
    PoolMetodo pool = PoolMetodo::Geral;
    std::optional<LimiteSimultaneas> simultaneas;  // none: no bound of its own
    std::optional<Auditoria> auditoria;            // none: changes nothing, leaves no audit row
    // Runs the body with the checked inputs; answers the "result" array.
    std::function<boost::json::array(EstadoSessao&, const std::vector<boost::json::value>&)> executar;

    // A larger (or smaller) bound for one text input, for a destination that needs it; a
    // misspelt name raises std::logic_error at start.
    Metodo TextoAte(std::string_view parametro, size_t maximo) &&;
    // Bounds the calls of this method in flight at once (see LimiteSimultaneas).
    Metodo Simultaneas(std::string chave, long long padrao) &&;
    // Marks a parameter as a secret whose name does not say it (see NomeDeSegredo); a misspelt
    // name raises std::logic_error at start.
    Metodo Segredo(std::string_view parametro) &&;
};

// JSON conversions of single parameters (raise ErroChamada 400 with a clear message).
namespace conv {
std::string Texto(const boost::json::value& v);
int Inteiro(const boost::json::value& v);
bool Booleano(const boost::json::value& v);
DataHora Data(const boost::json::value& v);
TFDJSONDataSets DataSets(const boost::json::value& v);
boost::json::value Json(const std::string& v);
boost::json::value Json(int v);
boost::json::value Json(bool v);
boost::json::value Json(const DataHora& v);
boost::json::value Json(const std::optional<TFDJSONDataSets>& v);
boost::json::value Json(const TFDJSONDataSets& v);
boost::json::value Json(std::optional<DataSetsJson>&& v);
// A path segment of a GET call turned into the JSON value of the declared type.
boost::json::value DeSegmento(const std::string& segmento, TipoParam tipo);
}  // namespace conv

namespace detalhe {

template <class T> struct Param;
template <> struct Param<const std::string&> { static constexpr auto dir = Direcao::Entrada; static constexpr auto tipo = TipoParam::Texto; using Arm = std::string; static Arm De(const boost::json::value& v) { return conv::Texto(v); } };
template <> struct Param<std::string&> { static constexpr auto dir = Direcao::Saida; static constexpr auto tipo = TipoParam::Texto; using Arm = std::string; };
template <> struct Param<int> { static constexpr auto dir = Direcao::Entrada; static constexpr auto tipo = TipoParam::Inteiro; using Arm = int; static Arm De(const boost::json::value& v) { return conv::Inteiro(v); } };
template <> struct Param<int&> { static constexpr auto dir = Direcao::Saida; static constexpr auto tipo = TipoParam::Inteiro; using Arm = int; };
template <> struct Param<bool> { static constexpr auto dir = Direcao::Entrada; static constexpr auto tipo = TipoParam::Booleano; using Arm = bool; static Arm De(const boost::json::value& v) { return conv::Booleano(v); } };
template <> struct Param<bool&> { static constexpr auto dir = Direcao::Saida; static constexpr auto tipo = TipoParam::Booleano; using Arm = bool; };
template <> struct Param<DataHora> { static constexpr auto dir = Direcao::Entrada; static constexpr auto tipo = TipoParam::DataHora; using Arm = DataHora; static Arm De(const boost::json::value& v) { return conv::Data(v); } };
template <> struct Param<DataHora&> { static constexpr auto dir = Direcao::Saida; static constexpr auto tipo = TipoParam::DataHora; using Arm = DataHora; };
template <> struct Param<const TFDJSONDataSets&> { static constexpr auto dir = Direcao::Entrada; static constexpr auto tipo = TipoParam::DataSets; using Arm = TFDJSONDataSets; static Arm De(const boost::json::value& v) { return conv::DataSets(v); } };

template <class R> struct Resultado { static constexpr std::optional<TipoParam> tipo = std::nullopt; };
template <> struct Resultado<bool> { static constexpr std::optional<TipoParam> tipo = TipoParam::Booleano; };
template <> struct Resultado<int> { static constexpr std::optional<TipoParam> tipo = TipoParam::Inteiro; };
template <> struct Resultado<std::string> { static constexpr std::optional<TipoParam> tipo = TipoParam::Texto; };
template <> struct Resultado<DataHora> { static constexpr std::optional<TipoParam> tipo = TipoParam::DataHora; };
template <> struct Resultado<std::optional<TFDJSONDataSets>> { static constexpr std::optional<TipoParam> tipo = TipoParam::DataSets; };
template <> struct Resultado<std::optional<DataSetsJson>> { static constexpr std::optional<TipoParam> tipo = TipoParam::DataSets; };

template <class... A, size_t... I>
std::tuple<typename Param<A>::Arm...> LerEntradas(const std::vector<boost::json::value>& entradas, std::index_sequence<I...>) {
    // position of each parameter among the inputs
    constexpr bool ehEntrada[] = {(Param<A>::dir == Direcao::Entrada)..., false};
    size_t posEntrada[sizeof...(A) + 1]{};
    size_t n = 0;
    for (size_t i = 0; i < sizeof...(A); ++i) posEntrada[i] = ehEntrada[i] ? n++ : 0;
    (void)posEntrada;
    return std::tuple<typename Param<A>::Arm...>{[&]() -> typename Param<A>::Arm {
        if constexpr (Param<A>::dir == Direcao::Entrada) return Param<A>::De(entradas[posEntrada[I]]);
        else return typename Param<A>::Arm{};
    }()...};
}

template <class... A, class Tupla, size_t... I>
void EscreverSaidas(boost::json::array& saida, Tupla& valores, std::index_sequence<I...>) {
    (
        [&] {
            if constexpr (Param<A>::dir == Direcao::Saida) saida.push_back(conv::Json(std::get<I>(valores)));
        }(),
        ...);
}

}  // namespace detalhe

namespace detalhe {

template <class R, class C, class... A>
Metodo PublicarFuncao(std::string nome, std::function<R(C&, A...)> funcao, std::vector<std::string> nomes, Acesso acesso,
                      bool imediato) {
    static_assert(std::is_base_of_v<EstadoSessao, C>, "o primeiro parâmetro de um método é o estado da sessão");
    static_assert(sizeof...(A) <= 40);
    if (nomes.size() != sizeof...(A)) throw std::logic_error("nomes de parâmetros não conferem: " + nome);
    Metodo m;
    m.nome = std::move(nome);
    constexpr Direcao dirs[] = {Param<A>::dir..., Direcao::Entrada};
    constexpr TipoParam tipos[] = {Param<A>::tipo..., TipoParam::Texto};
    for (size_t i = 0; i < sizeof...(A); ++i)
        m.parametros.push_back({nomes[i], dirs[i], tipos[i], kMaxTextoPadrao, NomeDeSegredo(nomes[i])});
    m.resultado = Resultado<R>::tipo;
    m.acesso = std::move(acesso);
    m.temKey = !m.parametros.empty() && m.parametros[0].nome == "Key" && m.parametros[0].tipo == TipoParam::Texto;
    if (m.temKey) m.parametros[0].maxTexto = 36;  // a session key (36) or an API key (32)
    m.imediato = imediato;
    m.executar = [funcao = std::move(funcao)](EstadoSessao& estado, const std::vector<boost::json::value>& entradas) {
        C& contexto = dynamic_cast<C&>(estado);
        auto valores = LerEntradas<A...>(entradas, std::index_sequence_for<A...>{});
        boost::json::array saida;
        auto chamar = [&](auto&... args) { return funcao(contexto, args...); };
        if constexpr (std::is_void_v<R>) {
            std::apply(chamar, valores);
            EscreverSaidas<A...>(saida, valores, std::index_sequence_for<A...>{});
        } else {
            R r = std::apply(chamar, valores);
            EscreverSaidas<A...>(saida, valores, std::index_sequence_for<A...>{});
            saida.push_back(conv::Json(std::move(r)));
        }
        return saida;
    };
    return m;
}

}  // namespace detalhe

// Describes a function (or a lambda) as a published method: R f(Contexto&, A...).
template <class F>
Metodo Publicar(std::string nome, F funcao, std::vector<std::string> nomes, Acesso acesso, bool imediato = false) {
    return detalhe::PublicarFuncao(std::move(nome), std::function{std::move(funcao)}, std::move(nomes), std::move(acesso),
                                   imediato);
}

class Registro {
public:
    // Raises std::logic_error for a name published twice or an access rule that reads a
    // parameter the method has not as an integer input.
    void Adicionar(Metodo m);
    // The same for a method whose body runs on a pool of its own (see PoolMetodo).
    void Adicionar(Metodo m, PoolMetodo pool) {
        m.pool = pool;
        Adicionar(std::move(m));
    }
    void AdicionarDispositivo(Metodo m) { Adicionar(std::move(m), PoolMetodo::Dispositivo); }
    void AdicionarBancoXNM(Metodo m) { Adicionar(std::move(m), PoolMetodo::BancoXNM); }
    // Lookup without regard to case.
    const Metodo* Achar(std::string_view nome) const;
    const std::vector<Metodo>& Metodos() const { return metodos_; }
    // Marks a published method as one that changes something. `alvo` says what a call acts on:
    // text with "{Parametro}" for a parameter's value (an input, or an out parameter such as
    // the ID of a new record), "{Parametro.COLUNA}" for a column of the first record of a
    // container input, "{Parametro:olt}" for the OLT of the grant an integer input names.
    // Raises std::logic_error for an unknown method, one marked twice, or a target naming a
    // parameter the method has not in that form.
    void Auditar(std::string_view nome, std::string_view alvo);

private:
    std::vector<Metodo> metodos_;
    std::map<std::string, size_t, MenorSemCaixa> indice_;  // by name, without regard to case
};

}  // namespace orvalis
