/*
 * Builds the process-wide table of callable methods and holds helpers that the method groups
 * share. On first use the groups publish their methods into one registry, then the audited ones
 * are marked by name, which works only after publication. The finished registry is constant and is
 * handed out by reference. A separate factory creates the session object that those methods
 * receive as their context, and the listing helper turns a query into a data set with secret
 * columns blanked.
 */
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"

namespace orvalis {

namespace {

// The methods that change something, each once, with what a call acts on (see
// Registro::Auditar): their calls leave a row in the audit trail. A method added to a group
// that changes users, grants, keys, inventory, settings, the alarm dictionary or a device
// belongs here; a name that is not published stops the start.
void MarcarAuditados(Registro& r) {
    // Braces name a published parameter, and a dot reaches a column of a data set parameter:
    // idUsuario 7 and idOLT 3 read "usuário 7 OLT 3". The ID of UsuariosIncluir is an output, so
    // it has its value only after the call has run. In the TL1 entries the parameter marked :olt
    // is the id of a grant, not of an OLT, unlike the plain {ID} of OltsEditar.
    const std::pair<const char*, const char*> auditados[] = {
        // users, grants, keys
        {"UsuariosIncluir", "usuário {ID}"},
        {"UsuariosEditar", "usuário {ID}"},
        {"UsuariosExcluir", "usuário {ID}"},
        {"UsuariosoOltIncluir", "usuário {idUsuario} OLT {idOLT}"},
        {"UsuariosOltExcluir", "concessão {ID}"},
        {"UsuariosMikrotikIncluir", "usuário {idUsuario} Mikrotik {idMikrotik}"},
        {"UsuariosMikrotikExcluir", "usuário {idUsuario} Mikrotik {idMikrotik}"},
        {"PermissoesAddEdit", "usuário {idUsuario} OLT {idOLT}"},
        {"UsuariosOltsConfigurarApiKey", "concessão {uoID}"},
        // inventory
        {"Anm2kIncluir", "servidor {ID}"},
        {"Anm2kEditar", "servidor {Dados.ID}"},
        {"Anm2kExcluir", "servidor {ID}"},
        {"OltsIncluir", "OLT {ID}"},
        {"OltsEditar", "OLT {Dados.ID}"},
        {"OltsExcluir", "OLT {ID}"},
        {"MikrotikIncluir", "Mikrotik {ID}"},
        {"MikrotikEditar", "Mikrotik {ID}"},
        {"MikrotikExcluir", "Mikrotik {ID}"},
        // settings and the alarm dictionary
        {"OltsConfigsPadroesSalvar", "OLT {Dados.ID_OLT}"},
        {"OltsConfigsOnusAddEdit", "OLT {Dados.ID_OLT} modelo {Dados.MODELO}"},
        {"OltsConfigsOnusDel", "configuração de ONU {ID}"},
        {"OltsConfigsVlansAddEdit", "OLT {Dados.ID_OLT} VLAN {Dados.SLOT}/{Dados.PORTA}"},
        {"OltsConfigsVlansDel", "configuração de VLAN {ID}"},
        {"AlarmesEditarRegistro", "alarme {tblAlarme.TIPO_SERVIDOR} {tblAlarme.CODIGO_ALARME}"},
        // device writes: TL1
        {"TL1AutorizaOnu", "OLT {ID:olt} PON {Slot}/{Pon} ONU {Serial}"},
        {"TL1DesautorizaOnu", "OLT {ID:olt} PON {Slot}/{Pon} ONU {Serial}"},
        {"TL1RebootONU", "OLT {ID:olt} PON {Slot}/{Pon} ONU {Serial}"},
        {"TL1ResetaFabricaONU", "OLT {ID:olt} PON {Slot}/{Pon} ONU {Serial}"},
        {"TL1ConfigurarDHCP", "OLT {ID:olt} PON {Slot}/{Pon} ONU {Serial}"},
        {"TL1ConfigurarUsuarioWeb", "OLT {ID:olt} PON {Slot}/{Pon} ONU {Serial}"},
        {"TL1ConfigurarWIFI", "OLT {ID:olt} PON {Slot}/{Pon} ONU {Serial}"},
        {"TL1OnuDeletarVlan", "OLT {uoID:olt} PON {Slot}/{Pon} ONU {Serial}"},
        // device writes: command line
        {"CliAcessoRemotoConfigurar", "OLT {uoID:olt} ONU {Slot}/{Pon}/{Numero}"},
        {"CliOnuVlanAdd", "OLT {uoID:olt} ONU {Slot}/{Pon}/{Numero}"},
        {"CliOnuWanConfigura", "OLT {uoID:olt} ONU {Slot}/{Pon}/{Numero}"},
        {"CliOnuVoipConfigurar", "OLT {uoID:olt} ONU {Slot}/{Pon}/{Numero}"},
        // device writes: routers
        {"MikrotikDesconectaCliente", "Mikrotik {idMIkrotik} cliente {Login}"},
    };
    for (const auto& [metodo, alvo] : auditados) r.Auditar(metodo, alvo);
}

}  // namespace

const Registro& RegistroMetodos() {
    // A local static is initialised once, even if several threads make the first call together,
    // and the returned reference stays valid until the program ends.
    static const Registro registro = [] {
        Registro r;
        PublicarMetodosAcesso(r);
        PublicarMetodosUsuarios(r);
        PublicarMetodosInventario(r);
        PublicarMetodosXnm(r);
        PublicarMetodosAlarmes(r);
        PublicarMetodosTL1(r);
        PublicarMetodosCLI(r);
        PublicarMetodosMikrotik(r);
        PublicarMetodosConfiguracoes(r);
        PublicarMetodosCallback(r);
        PublicarMetodosColeta(r);
        PublicarMetodosAuditoria(r);
        MarcarAuditados(r);
        return r;
    }();
    return registro;
}

FabricaSessao FabricaMetodos(TServerContainer1& container) {
    // The container is captured by reference and must outlive the factory; a call to the factory
    // makes a new TMetodosFH.
    return [&container] { return std::make_shared<TMetodosFH>(container); };
}

// Overwrites the cells with an empty string but keeps the column, so the shape of the result does
// not change. A column name the table lacks is skipped, not treated as an error.
void EsconderSegredos(Tabela& t, std::initializer_list<std::string_view> colunas) {
    for (std::string_view c : colunas)
        if (auto i = t.IndiceColuna(c))
            for (size_t l = 0; l < t.Linhas(); ++l) t.Definir(l, *i, std::string());
}

// Common path of the plain listings: Erro is cleared, the query runs on a read session, and the
// table is wrapped for the reply.
std::optional<TFDJSONDataSets> Listar(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem,
                                      const std::string& sql, const ParametrosSql& parametros, const std::string& nomeTabela,
                                      std::initializer_list<std::string_view> segredos) {
    Erro.clear();
    return Protegido(metodo, &Erro, mensagem, std::optional<TFDJSONDataSets>(), [&] {
        auto s = c.Banco().ObterLeitura();
        Tabela t = Consultar(*s, sql, parametros, nomeTabela);
        // Has to run before the table is moved into the result, since afterwards t no longer holds
        // the rows.
        EsconderSegredos(t, segredos);
        return std::optional<TFDJSONDataSets>(TFDJSONDataSets(std::move(t)));
    });
}

}  // namespace orvalis
