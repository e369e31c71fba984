// Finding an ONU by its serial through the OLT's command line, and the entry point of API
// callers, which resolves an API key to its grant and user before the lookup.
#include "servidor/methods/cli/cli_metodos.hpp"
#include "servidor/methods/cli/sessao_cli.hpp"

#include "common/texto.hpp"
#include "sql/sistema.hpp"

namespace orvalis {

namespace {

using cli::TCLI;

// ID is the grant's id, the same number AbreCLI takes to find the OLT. False can mean an
// unreachable OLT, a failed command or an unknown serial; Erro has text only if opening the
// session left it there.
bool DadosOnuBySerial(TMetodosFH& c, const std::string&, const std::string& Serial, int ID, int& Slot, int& Pon, int& Numero,
                      std::string& Modelo, std::string& Erro) {
    LimitarTextos({Serial});
    Slot = Pon = Numero = 0;
    Modelo.clear(), Erro.clear();
    try {
        TCLI sessao;
        if (!AbreCLI(c, ID, sessao, Erro)) return false;
        // The driver's result and this flag say different things: the first that the query worked,
        // the second that the ONU is registered. Both are needed for true.
        bool Cadastrada = false;
        return sessao.Onu.OnuCadastrada(Serial, Cadastrada, Slot, Pon, Numero, Modelo) && Cadastrada;
    } catch (...) {
        return false;  // a lookup: no answer is the answer
    }
}

// Reads a number from the first row; an empty table or text that is not a number gives 0.
int Numero(const Tabela& t, std::string_view coluna) {
    long long v = 0;
    return !t.Vazia() && ParaInteiro(t.Texto(0, coluna), v) ? int(v) : 0;
}

// Goes from the API key to its grant, from the grant to its user, and from the grant to the OLT
// where the serial is looked up. The user fields are filled before the lookup, so they stay filled
// when it returns false.
bool getApiDados(TMetodosFH& c, const std::string& Key, const std::string& ApiKey, const std::string& SerialONU, int& idUsuario,
                 int& idUsuarioOLT, std::string& UsuarioLogin, std::string& UsuarioNome, int& Slot, int& Pon, int& NumeroOnu,
                 std::string& Modelo, std::string& Erro) {
    LimitarTextos({ApiKey, SerialONU});
    // Outputs are reset first so that an early return does not hand back values the caller sent
    // in.
    idUsuario = idUsuarioOLT = Slot = Pon = NumeroOnu = 0;
    UsuarioLogin.clear(), UsuarioNome.clear(), Modelo.clear(), Erro.clear();
    Tabela concessao;
    try {
        auto s = c.Banco().Obter();
        concessao = Consultar(*s, sql::sistema::acesso::concessao_da_chave_api, {ApiKey});
    } catch (const std::exception& e) {
        Erro = "Erro ao pegar dados da API";
        SalvarLog(std::string("Erro [getApiDados]: ") + MensagemSemValores(e));
        return false;
    }
    // A key that matches no row gives grant 0 and user 0 here, without an error text from this
    // step.
    const int grant = Numero(concessao, "ID");
    try {
        idUsuarioOLT = grant;
        idUsuario = Numero(concessao, "ID_USUARIO");
        Tabela usuario;
        {
            // The inner block gives the database session back before the slow telnet session to
            // the OLT begins.
            auto s = c.Banco().Obter();
            usuario = Consultar(*s, sql::sistema::cli::usuario, {idUsuario});
        }
        if (!usuario.Vazia()) UsuarioLogin = usuario.Texto(0, "LOGIN"), UsuarioNome = usuario.Texto(0, "NOME");
    } catch (const std::exception& e) {
        Erro = "Erro ao pegar dados da API";
        SalvarLog(std::string("Erro [getApiDados]: ") + MensagemSemValores(e));
        return false;
    }
    // A direct call, so the access rule published for DadosOnuBySerial is not asked here; access
    // to the grant rests on PropriaChaveApi, checked for getApiDados.
    return DadosOnuBySerial(c, Key, SerialONU, idUsuarioOLT, Slot, Pon, NumeroOnu, Modelo, Erro);
}

// Only the holder of the API key named by the text parameter (or an administrator) learns what
// that key opens.
Acesso PropriaChaveApi(std::string parametro) {
    Acesso a = Acesso::Por([parametro](TServerContainer1& c, const Identidade& quem, const Entradas& e) {
        const boost::json::value* chave = e.Obter(parametro);
        // A missing or non-text parameter and a caller who did not come with an API key are
        // refused before any key is resolved.
        if (quem.tipo != Identidade::Tipo::ApiKey || !chave || !chave->is_string()) return false;
        const Identidade dona = c.ResolverChave(std::string(chave->get_string()));
        // Compares grants and not key texts. The type test comes first because a key that resolves
        // to something else has no grant worth comparing.
        return dona.tipo == Identidade::Tipo::ApiKey && dona.idGrant == quem.idGrant;
    });
    a.descricao = "administrators; the API key named by " + parametro + " itself";
    return a;
}

}  // namespace

void PublicarMetodosCLIApi(Registro& r) {
    r.AdicionarDispositivo(Publicar("DadosOnuBySerial", DadosOnuBySerial, {"Key", "Serial", "ID", "Slot", "Pon", "Numero", "Modelo", "Erro"},
                         Acesso::DonoDaConcessao("ID")));
    r.Adicionar(Publicar("getApiDados", getApiDados,
                         {"Key", "ApiKey", "SerialONU", "idUsuario", "idUsuarioOLT", "UsuarioLogin", "UsuarioNome", "Slot", "Pon",
                          "Numero", "Modelo", "Erro"},
                         PropriaChaveApi("ApiKey")));
}

}  // namespace orvalis
