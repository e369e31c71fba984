// Router-backed methods: subscribers of a MikroTik router and its API test.
#include "common/cifra.hpp"
#include "common/texto.hpp"
#include "drivers/routeros/mikrotik_api.hpp"
#include "servidor/rpc/metodos_fh.hpp"
#include "servidor/rpc/registro.hpp"

namespace orvalis {

using namespace routeros;

namespace {
// Returns the router's whole row, or an empty table for an unknown id, which both callers must
// test before reading row 0.
Tabela LerRoteador(PoolBanco& banco, int id) {
    auto s = banco.Obter();
    return Consultar(*s, "select * from mikrotiks where id = :id", {id});
}
}  // namespace

// Loads the stored router into `API` and connects it. On success Erro is emptied; on failure it
// holds the text to show, so callers can return at once.
bool TMetodosFH::ConectaMikrotik(int id, TMikrotikAPI& API, std::string& Erro) {
    try {
        Tabela t = LerRoteador(Banco(), id);
        if (t.Vazia()) {
            Erro = "Mikrotik não localizado!";
            return false;
        }
        // Filled by position: host, port, login, password, name and a last field left empty. The
        // password is stored encrypted and is decrypted only here, for the connection.
        API.DadosConexao = {t.Texto(0, "HOST"), int(t.Inteiro(0, "PORTA_API")), t.Texto(0, "LOGIN"), DecifrarSenha(t.Texto(0, "SENHA")),
                            t.Texto(0, "NOME"), ""};
        // Set before connecting, so the code page from the settings already applies to the first
        // exchange with the router.
        API.API->DefinirCodePage(CodePage(container_.Config().codePage));
        bool ok = API.Conectar();
        Erro = ok ? std::string() : API.LastError();
        return ok;
    } catch (const std::exception& e) {
        // The client gets a fixed text, while the details of the exception go to the log only.
        Erro = "Erro ao conectar como Mikrotik";
        SalvarLog(std::string("Erro [ConectaMikrotik]: ") + e.what());
        return false;
    }
}

std::optional<TFDJSONDataSets> TMetodosFH::MikrotikConectadosListar(const std::string&, int idMIkrotik, bool PPPoE, bool DHCP,
                                                                    std::string& Erro) {
    Erro.clear();
    return Protegido("MikrotikConectadosListar", &Erro, "Erro ao listar clientes conectados do Mikrotik",
                     std::optional<TFDJSONDataSets>(), [&]() -> std::optional<TFDJSONDataSets> {
                         TMikrotikAPI api;
                         Tabela tblMkConectados = TabelaMkConectados();
                         // Erro was already set by ConectaMikrotik, so it is not touched here.
                         if (!ConectaMikrotik(idMIkrotik, api, Erro)) return std::nullopt;
                         if (!api.ListaClientesConectados(PPPoE, DHCP, idMIkrotik, api.DadosConexao.Nome, tblMkConectados, Erro)) {
                             // The driver may fail without filling Erro; its last error is then
                             // used, and a more specific message is kept when there is one.
                             if (Erro.empty()) Erro = api.LastError();
                             return std::nullopt;
                         }
                         return TFDJSONDataSets(std::move(tblMkConectados));
                     });
}

bool TMetodosFH::MikrotikDesconectaCliente(const std::string&, int idMIkrotik, bool PPPoE, const std::string& Login, std::string& Erro) {
    Erro.clear();
    return Protegido("MikrotikDesconectaCliente", &Erro, Formatar("Erro ao desconectar cliente %s do Mikrotik", PPPoE ? "PPPoE" : "DHCP"),
                     false, [&] {
                         TMikrotikAPI api;
                         if (!ConectaMikrotik(idMIkrotik, api, Erro)) return false;
                         // The flag picks the kind of session to drop: true for PPPoE, false for
                         // DHCP.
                         return api.DesconectaCliente(PPPoE ? dcPPPoE : dcDHCP, Login);
                     });
}

// Tests the stored connection data through the driver's own test, without ConectaMikrotik, and
// judges the result by the text that comes back.
bool TMetodosFH::MikrotikTeste(int ID, std::string& Erro, std::string& Retorno) {
    Erro.clear();
    Retorno.clear();
    return Protegido("MikrotikTeste", &Erro, "Erro ao testar Mikrotik", false, [&] {
        Tabela t = LerRoteador(Banco(), ID);
        if (t.Vazia()) {
            Erro = "Mikrotik não localizado!";
            return false;
        }
        TMikrotikAPI api;
        std::string texto = api.TestaMikrotik(t.Texto(0, "HOST"), t.Texto(0, "LOGIN"), DecifrarSenha(t.Texto(0, "SENHA")),
                                              int(t.Inteiro(0, "PORTA_API")));
        // Looked for first, so a text holding both marks counts as a failure. It goes to Erro in
        // full, and Retorno stays empty.
        if (Contem(texto, "Erro:")) {
            Erro = texto;
            return false;
        }
        if (Contem(texto, "Sucesso!")) {
            Retorno = texto;
            return true;
        }
        // A text with neither mark is not taken as success: the answer is false, with both outputs
        // empty.
        return false;
    });
}

void PublicarMetodosMikrotik(Registro& r) {
    const Acesso todos = Acesso::Autenticado();
    r.Adicionar(Publicar("MikrotikConectadosListar", &TMetodosFH::MikrotikConectadosListar, {"Key", "idMIkrotik", "PPPoE", "DHCP", "Erro"}, todos));
    r.Adicionar(Publicar("MikrotikDesconectaCliente", &TMetodosFH::MikrotikDesconectaCliente,
                         {"Key", "idMIkrotik", "PPPoE", "Login", "Erro"}, todos));
    // This method has no key parameter, so its name list starts at ID, unlike the other two.
    r.Adicionar(Publicar("MikrotikTeste", &TMetodosFH::MikrotikTeste, {"ID", "Erro", "Retorno"}, todos));
}

}  // namespace orvalis
