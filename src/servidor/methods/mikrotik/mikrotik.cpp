// Router-backed methods: subscribers of a MikroTik router and its API test.
#include "common/texto.hpp"
#include "drivers/routeros/mikrotik_api.hpp"
#include "dominio/conexoes.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"
#include "sql/sistema.hpp"

namespace orvalis {

using namespace routeros;

namespace {

bool ConectaMikrotik(TMetodosFH& c, int id, TMikrotikAPI& API, std::string& Erro) {
    // The orvalis:: prefix selects the function declared in the outer namespace, not this wrapper
    // of the same name, which only adds the database and the configured code page.
    return orvalis::ConectaMikrotik(c.Banco(), CodePage(c.Container().Config().codePage), id, API, Erro);
}

std::optional<TFDJSONDataSets> MikrotikConectadosListar(TMetodosFH& c, const std::string&, int idMIkrotik, bool PPPoE, bool DHCP,
                                                                    std::string& Erro) {
    Erro.clear();
    return Protegido("MikrotikConectadosListar", &Erro, "Erro ao listar clientes conectados do Mikrotik",
                     std::optional<TFDJSONDataSets>(), [&]() -> std::optional<TFDJSONDataSets> {
                         TMikrotikAPI api;
                         Tabela tblMkConectados = TabelaMkConectados();
                         if (!ConectaMikrotik(c, idMIkrotik, api, Erro)) return std::nullopt;
                         // The router name comes from api.DadosConexao, so this call has to stay
                         // after ConectaMikrotik, which is handed the api object first.
                         if (!api.ListaClientesConectados(PPPoE, DHCP, idMIkrotik, api.DadosConexao.Nome, tblMkConectados, Erro)) {
                             // A message already in Erro is kept; LastError is used only when the
                             // listing failed without leaving one.
                             if (Erro.empty()) Erro = api.LastError();
                             return std::nullopt;
                         }
                         return TFDJSONDataSets(std::move(tblMkConectados));
                     });
}

bool MikrotikDesconectaCliente(TMetodosFH& c, const std::string&, int idMIkrotik, bool PPPoE, const std::string& Login, std::string& Erro) {
    Erro.clear();
    // The message is built before the guarded body runs, so it names the service even when
    // connecting fails: PPPoE true gives "Erro ao desconectar cliente PPPoE do Mikrotik".
    return Protegido("MikrotikDesconectaCliente", &Erro, Formatar("Erro ao desconectar cliente %s do Mikrotik", PPPoE ? "PPPoE" : "DHCP"),
                     false, [&] {
                         TMikrotikAPI api;
                         if (!ConectaMikrotik(c, idMIkrotik, api, Erro)) return false;
                         return api.DesconectaCliente(PPPoE ? dcPPPoE : dcDHCP, Login);
                     });
}

bool MikrotikTeste(TMetodosFH& c, int ID, std::string& Erro, std::string& Retorno) {
    Erro.clear();
    Retorno.clear();
    return Protegido("MikrotikTeste", &Erro, "Erro ao testar Mikrotik", false, [&] {
        // The connection data is looked up here rather than through ConectaMikrotik, so an unknown
        // ID ends with its own message before an API object is created.
        auto dados = ConexaoDoMikrotik(c.Banco(), ID);
        if (!dados) {
            Erro = "Mikrotik não localizado!";
            return false;
        }
        TMikrotikAPI api;
        std::string texto = api.TestaMikrotik(dados->Host, dados->Login, dados->Senha, dados->Porta);
        // TestaMikrotik reports its outcome as text, and the failure mark is tested first: a text
        // holding both "Erro:" and "Sucesso!" goes to Erro and returns false, with Retorno still
        // empty.
        if (Contem(texto, "Erro:")) {
            Erro = texto;
            return false;
        }
        if (Contem(texto, "Sucesso!")) {
            Retorno = texto;
            return true;
        }
        return false;
    });
}

}  // namespace

void PublicarMetodosMikrotik(Registro& r) {
    const Acesso todos = Acesso::Autenticado();
    // The names run in the order of the C++ parameters after c, outputs included. The spelling
    // idMIkrotik is also used by the audit template of MikrotikDesconectaCliente, so the two must
    // change together.
    r.Adicionar(Publicar("MikrotikConectadosListar", MikrotikConectadosListar, {"Key", "idMIkrotik", "PPPoE", "DHCP", "Erro"}, todos));
    r.Adicionar(Publicar("MikrotikDesconectaCliente", MikrotikDesconectaCliente,
                         {"Key", "idMIkrotik", "PPPoE", "Login", "Erro"}, todos));
    r.Adicionar(Publicar("MikrotikTeste", MikrotikTeste, {"ID", "Erro", "Retorno"}, todos));
}

}  // namespace orvalis
