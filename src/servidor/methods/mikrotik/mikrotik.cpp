// Router-backed methods: subscribers of a MikroTik router and its API test.
#include "common/cifra.hpp"
#include "common/texto.hpp"
#include "drivers/routeros/mikrotik_api.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"
#include "sql/sistema.hpp"

namespace orvalis {

using namespace routeros;

namespace {

namespace {
Tabela LerRoteador(PoolBanco& banco, int id) {
    auto s = banco.Obter();
    return Consultar(*s, sql::sistema::mikrotik::roteador, {id});
}
}  // namespace

bool ConectaMikrotik(TMetodosFH& c, int id, TMikrotikAPI& API, std::string& Erro) {
    try {
        Tabela t = LerRoteador(c.Banco(), id);
        if (t.Vazia()) {
            Erro = "Mikrotik não localizado!";
            return false;
        }
        API.DadosConexao = {t.Texto(0, "HOST"), int(t.Inteiro(0, "PORTA_API")), t.Texto(0, "LOGIN"), DecifrarSenha(t.Texto(0, "SENHA")),
                            t.Texto(0, "NOME"), ""};
        API.API->DefinirCodePage(CodePage(c.Container().Config().codePage));
        bool ok = API.Conectar();
        Erro = ok ? std::string() : API.LastError();
        return ok;
    } catch (const std::exception& e) {
        Erro = "Erro ao conectar como Mikrotik";
        SalvarLog(std::string("Erro [ConectaMikrotik]: ") + e.what());
        return false;
    }
}

std::optional<TFDJSONDataSets> MikrotikConectadosListar(TMetodosFH& c, const std::string&, int idMIkrotik, bool PPPoE, bool DHCP,
                                                                    std::string& Erro) {
    Erro.clear();
    return Protegido("MikrotikConectadosListar", &Erro, "Erro ao listar clientes conectados do Mikrotik",
                     std::optional<TFDJSONDataSets>(), [&]() -> std::optional<TFDJSONDataSets> {
                         TMikrotikAPI api;
                         Tabela tblMkConectados = TabelaMkConectados();
                         if (!ConectaMikrotik(c, idMIkrotik, api, Erro)) return std::nullopt;
                         if (!api.ListaClientesConectados(PPPoE, DHCP, idMIkrotik, api.DadosConexao.Nome, tblMkConectados, Erro)) {
                             if (Erro.empty()) Erro = api.LastError();
                             return std::nullopt;
                         }
                         return TFDJSONDataSets(std::move(tblMkConectados));
                     });
}

bool MikrotikDesconectaCliente(TMetodosFH& c, const std::string&, int idMIkrotik, bool PPPoE, const std::string& Login, std::string& Erro) {
    Erro.clear();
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
        Tabela t = LerRoteador(c.Banco(), ID);
        if (t.Vazia()) {
            Erro = "Mikrotik não localizado!";
            return false;
        }
        TMikrotikAPI api;
        std::string texto = api.TestaMikrotik(t.Texto(0, "HOST"), t.Texto(0, "LOGIN"), DecifrarSenha(t.Texto(0, "SENHA")),
                                              int(t.Inteiro(0, "PORTA_API")));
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
    r.Adicionar(Publicar("MikrotikConectadosListar", MikrotikConectadosListar, {"Key", "idMIkrotik", "PPPoE", "DHCP", "Erro"}, todos));
    r.Adicionar(Publicar("MikrotikDesconectaCliente", MikrotikDesconectaCliente,
                         {"Key", "idMIkrotik", "PPPoE", "Login", "Erro"}, todos));
    r.Adicionar(Publicar("MikrotikTeste", MikrotikTeste, {"ID", "Erro", "Retorno"}, todos));
}

}  // namespace orvalis
