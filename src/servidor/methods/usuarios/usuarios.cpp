// User administration: users, their grants on OLTs (with API keys) and on routers, and menu
// permissions.
#include "common/cifra.hpp"
#include "common/firebird.hpp"
#include "common/texto.hpp"
#include "dominio/usuarios.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"
#include "sql/sistema.hpp"

#include <soci/soci.h>

namespace orvalis {

namespace {

std::optional<TFDJSONDataSets> Usuarios(TMetodosFH& c, const std::string&, std::string& Erro) {
    // SENHA is blanked by Listar, so the stored passwords do not leave the server even in
    // encrypted form, though the column is still present.
    return Listar(c, "Usuarios", Erro, "Erro ao listar Usuários", sql::sistema::usuarios::listar, {}, "usuarios", {"SENHA"});
}

bool UsuariosIncluir(TMetodosFH& c, const std::string&, const std::string& Nome, const std::string& Login,
                                 const std::string& Senha, bool Admin, std::string& Erro, int& ID) {
    Erro.clear();
    // Zero stands for "no user created" and stays in place on every failing path.
    ID = 0;
    return Protegido("UsuariosIncluir", &Erro, "Erro ao incluir usuário", false, [&] {
        auto s = c.Banco().Obter();
        // IncluirUsuario answers 0 when the login is taken; that path returns before Commit.
        int novo = IncluirUsuario(*s, Nome, Login, Senha, Admin);
        if (novo == 0) {
            Erro = "O Login informado já está em uso!";
            return false;
        }
        s.Commit();
        // Set only after Commit, so a nonzero ID always refers to a stored user. The audit
        // template of this method also prints this value.
        ID = novo;
        return true;
    });
}

// Updates a user in one transaction that also decides whether his sessions must end. With an empty
// Senha, a flag going from administrator to ordinary user ends them, while an unchanged flag or a
// promotion leaves them open; a nonempty Senha ends them in any case.
bool UsuariosEditar(TMetodosFH& c, const std::string&, int ID, const std::string& Nome, const std::string& Login,
                                const std::string& Senha, bool Admin, std::string& Erro) {
    Erro.clear();
    return Protegido("UsuariosEditar", &Erro, "Erro ao editar usuário", false, [&] {
        auto s = c.Banco().Obter();
        // The query gets the user's own ID to leave him out, so saving with an unchanged login is
        // accepted and only another user holding it causes a refusal.
        if (!Consultar(*s, sql::sistema::usuarios::outro_com_login, {Login, ID}).Vazia()) {
            Erro = "O Login informado já está em uso!";
            return false;
        }
        // Has to be read before the update below, which overwrites the old flag. If no row has
        // this ID, the flag counts as not set.
        Tabela antes = Consultar(*s, sql::sistema::acesso::usuario_administrador, {ID});
        const bool eraAdministrador = !antes.Vazia() && antes.Inteiro(0, "ADMINISTRADOR") == 1;
        // a new password or a lost administrator flag ends the user's open sessions at once
        if (!Senha.empty() || (eraAdministrador && !Admin)) Executar(*s, sql::sistema::usuarios::sessoes_excluir, {ID});
        if (!Senha.empty())
            Executar(*s, sql::sistema::usuarios::editar,
                     {Nome, Login, CifrarSenha(Senha), Admin ? 1 : 0, ID});
        else  // an empty password keeps the stored one
            Executar(*s, sql::sistema::usuarios::editar_sem_senha,
                     {Nome, Login, Admin ? 1 : 0, ID});
        s.Commit();
        // Comes after Commit, so that a key looked up again finds the new rows and not the old
        // ones.
        c.Container().EsquecerChaves();  // the administrator flag may have changed
        return true;
    });
}

bool UsuariosExcluir(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("UsuariosExcluir", &Erro, "Erro ao excluir usuário", false, [&] {
        auto s = c.Banco().Obter();
        // Asks for an administrator other than ID. With user 1 as the sole administrator, deleting
        // 1 is refused, but deleting ordinary user 4 passes because 1 remains.
        if (Consultar(*s, sql::sistema::usuarios::outro_administrador, {ID}).Vazia()) {
            Erro = "O sistema deverá conter pelo menos um usuário ADMIN!";
            return false;
        }
        // The user and everything that hangs on him go together or not at all.
        Executar(*s, sql::sistema::usuarios::excluir, {ID});
        Executar(*s, sql::sistema::usuarios::excluir_permissoes, {ID});
        Executar(*s, sql::sistema::usuarios::excluir_concessoes, {ID});
        Executar(*s, sql::sistema::usuarios::excluir_concessoes_mikrotik, {ID});
        // Sessions are removed in the same transaction, so a deleted user does not stay logged in.
        Executar(*s, sql::sistema::usuarios::sessoes_excluir, {ID});
        s.Commit();
        c.Container().EsquecerChaves();
        return true;
    });
}

bool UsuariosJaCadastrado(TMetodosFH& c, const std::string&, int ID, const std::string& Login) {
    // The method has no Erro parameter, so the guard is given nullptr in place of a string to
    // fill.
    return Protegido("UsuariosJaCadastrado", nullptr, "", false, [&] {
        auto s = c.Banco().ObterLeitura();
        // ID 0 means a user not yet stored, so anyone holding the login counts. With another ID
        // that user is left out, which lets an edit form check its own unchanged login.
        Tabela t = ID != 0 ? Consultar(*s, sql::sistema::usuarios::outro_com_login, {Login, ID})
                           : Consultar(*s, sql::sistema::usuarios::por_login, {Login});
        return !t.Vazia();
    });
}

bool UsuariosoOltIncluir(TMetodosFH& c, const std::string&, int idUsuario, int idOLT, std::string& Erro) {
    Erro.clear();
    {  // a database error of the duplicate check reaches the caller
        // The block closes the read session before the write session below is opened.
        auto s = c.Banco().ObterLeitura();
        if (!Consultar(*s, sql::sistema::usuarios::concessao_existente, {idOLT, idUsuario}).Vazia()) {
            Erro = "Essa OLT já está adicionada para esse usuário!";
            return false;
        }
    }
    return Protegido("UsuariosoOltIncluir", &Erro, "Erro atribuir OLT ao usuário", false, [&] {
        auto s = c.Banco().Obter();
        long long n = Executar(*s, sql::sistema::usuarios::concessao_incluir,
                               {ProximoId(*s, "usuarios_olts"), idOLT, idUsuario});
        s.Commit();
        return n > 0;
    });
}

bool UsuariosOltExcluir(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("UsuariosOltExcluir", &Erro, "Erro ao OLT do usuário", false, [&] {
        auto s = c.Banco().Obter();
        // The count decides the result: an ID that matches no grant gives false, although the
        // transaction is still committed.
        long long n = Executar(*s, sql::sistema::usuarios::concessao_excluir, {ID});
        s.Commit();
        c.Container().EsquecerChaves();  // an API key of the grant stops working
        return n > 0;
    });
}

std::optional<TFDJSONDataSets> UsuariosOltsListar(TMetodosFH& c, const std::string&, std::string& Erro) {
    // No secret columns are named here, so the table is returned as the query delivers it.
    return Listar(c, "UsuariosOltsListar", Erro, "Erro ao listar Usuários OLT",
                  sql::sistema::usuarios::concessoes_listar,
                  {}, "usuarios_olts");
}

bool UsuariosOltsConfigurarApiKey(TMetodosFH& c, const std::string&, int uoID, const std::string& ApiKey) {
    // Trimming serves only to recognise a blank key: an empty string or three spaces mean removal.
    // A real key is measured and stored as received, so one of 31 characters is refused with 400.
    const bool limpar = Aparar(ApiKey).empty();
    // Refusals travel as the call's error: the method has no other way to say why.
    if (!limpar && ApiKey.size() != 32)
        throw ErroChamada(400, "A chave de API deve ter exatamente 32 caracteres (ou ficar em branco para removê-la)!");
    {
        auto s = c.Banco().ObterLeitura();
        // The grant's own uoID is passed along to leave it out, so saving the same key again is no
        // conflict. Both refusals are thrown outside the guard below, which keeps their codes 400
        // and 409 intact for the caller.
        if (!limpar && !Consultar(*s, sql::sistema::usuarios::outra_concessao_com_chave, {ApiKey, uoID}).Vazia())
            throw ErroChamada(409, "A chave de API informada já está em uso por outra concessão!");
    }
    return Protegido("UsuariosOltsConfigurarApiKey", nullptr, "", false, [&] {
        auto s = c.Banco().Obter();
        if (!limpar) Executar(*s, sql::sistema::usuarios::chave_api_definir, {ApiKey, uoID});
        else Executar(*s, sql::sistema::usuarios::chave_api_remover, {uoID});
        s.Commit();
        // Needed for setting as well as removing: the previous key of the grant must stop being
        // recognised once the change is committed.
        c.Container().EsquecerChaves();
        return true;
    });
}

std::optional<TFDJSONDataSets> UsuariosMikrotiksListar(TMetodosFH& c, const std::string&, std::string& Erro) {
    // Lists the router grants, which are kept apart from the OLT grants and, as the two methods
    // below show, are handled by user and router instead of an id of their own.
    return Listar(c, "UsuariosMikrotiksListar", Erro, "Erro ao listar Usuários Mikrotik",
                  sql::sistema::usuarios::mikrotik_concessoes_listar, {}, "usuarios_mikrotiks");
}

bool UsuariosMikrotikIncluir(TMetodosFH& c, const std::string&, int idUsuario, int idMikrotik, std::string& Erro) {
    Erro.clear();
    return Protegido("UsuariosMikrotikIncluir", &Erro, "Erro ao atribuir Mikrotik ao usuário", false, [&] {
        auto s = c.Banco().Obter();
        // Unlike UsuariosoOltIncluir, the duplicate check runs inside the guard and on the writing
        // session, so a database error here is reported through Erro.
        if (!Consultar(*s, sql::sistema::chaves::concessao_do_mikrotik, {idUsuario, idMikrotik}).Vazia()) {
            Erro = "Esse Mikrotik já está adicionado para esse usuário!";
            return false;
        }
        // No ProximoId here: the pair of user and router is what the grant is stored under, and
        // UsuariosMikrotikExcluir removes it by the same pair.
        long long n = Executar(*s, sql::sistema::usuarios::mikrotik_concessao_incluir, {idUsuario, idMikrotik});
        s.Commit();
        return n > 0;
    });
}

bool UsuariosMikrotikExcluir(TMetodosFH& c, const std::string&, int idUsuario, int idMikrotik, std::string& Erro) {
    Erro.clear();
    return Protegido("UsuariosMikrotikExcluir", &Erro, "Erro ao remover Mikrotik do usuário", false, [&] {
        auto s = c.Banco().Obter();
        // Both values are ints and must stay in the order user, router, as in the insert.
        long long n = Executar(*s, sql::sistema::usuarios::mikrotik_concessao_excluir, {idUsuario, idMikrotik});
        s.Commit();
        c.Container().EsquecerChaves();  // the channels running on the router grant end
        return n > 0;
    });
}

// Does not use Listar, because the permissions have to be decrypted between the query and the
// wrapping of the table.
std::optional<TFDJSONDataSets> PermissoesListar(TMetodosFH& c, const std::string&, int idUsuario, int idOLT, std::string& Erro) {
    Erro.clear();
    return Protegido("PermissoesListar", &Erro, "Erro ao listar permissões", std::optional<TFDJSONDataSets>(), [&] {
        auto s = c.Banco().ObterLeitura();
        Tabela t = Consultar(*s,
                             sql::sistema::usuarios::permissoes_listar,
                             {idUsuario, idOLT}, "tblPermissoes");
        // From here on c is the column index and hides the method context of the same name, so the
        // database must be reached before this line.
        size_t c = t.PosicaoColuna("PERMISSAO");
        for (size_t l = 0; l < t.Linhas(); ++l) t.Definir(l, c, DecifrarSenha(t.Texto(l, "PERMISSAO")));
        return std::optional<TFDJSONDataSets>(TFDJSONDataSets(std::move(t)));
    });
}

// Replaces a user's permissions on one OLT with the rows received. The last parameter is published
// as Erro but is an unnamed constant here, so no message can be returned through it.
bool PermissoesAddEdit(TMetodosFH& c, const std::string&, int idUsuario, int idOLT, const TFDJSONDataSets& Dados,
                                   const std::string&) {
    return Protegido("PermissoesAddEdit", nullptr, "", false, [&] {
        // No data set at all is an error raised before anything is deleted. A data set with zero
        // rows is valid: the old permissions are deleted and none are added.
        if (Dados.Quantidade() == 0) throw std::runtime_error("nenhum conjunto de dados recebido");
        // Only the first data set is read; novas refers into Dados and copies nothing.
        const Tabela& novas = Dados.Obter(0);
        auto s = c.Banco().Obter();
        // The old set is replaced by the new one in one transaction: never half of each.
        Executar(*s, sql::sistema::usuarios::permissoes_excluir, {idUsuario, idOLT});
        for (size_t l = 0; l < novas.Linhas(); ++l) {
            // PERMISSAO arrives in clear and is encrypted for storage, the reverse of what
            // PermissoesListar does. An id is drawn for every row inside the loop, on the session
            // that inserts it.
            Executar(*s,
                     sql::sistema::usuarios::permissao_incluir,
                     {ProximoId(*s, "permissoes"), novas.Obter(l, "ID_USUARIO"), novas.Obter(l, "ID_OLT"),
                      novas.Texto(l, "MENU"), CifrarSenha(novas.Texto(l, "PERMISSAO"))});
        }
        s.Commit();
        return true;
    });
}

std::optional<TFDJSONDataSets> UsuarioAnm2kAutorizados(TMetodosFH& c, const std::string&, std::string& Erro, int ID) {
    namespace q = sql::sistema::usuarios;
    // ID 0: the servers of every user
    return ID != 0 ? Listar(c, "UsuarioAnm2kAutorizados", Erro, "Erro ao obter Servidores autorizados a utilizar",
                            q::servidores_autorizados_do_usuario, {ID}, "tblUsuarioAnm2kAutorizados")
                   : Listar(c, "UsuarioAnm2kAutorizados", Erro, "Erro ao obter Servidores autorizados a utilizar",
                            q::servidores_autorizados, {}, "tblUsuarioAnm2kAutorizados");
}

std::optional<TFDJSONDataSets> UsuarioOltsAutorizadas(TMetodosFH& c, const std::string&, int idServidor, int idUsuario,
                                                      std::string& Erro) {
    namespace q = sql::sistema::usuarios;
    // idUsuario 0: the server's OLTs granted to anyone
    return idUsuario != 0 ? Listar(c, "UsuarioOltsAutorizadas", Erro, "Erro ao obter OLTs autorizadas a utilizar",
                                   q::olts_autorizadas_do_usuario, {idUsuario, idServidor}, "tblUsuarioOltsAutorizadas")
                          : Listar(c, "UsuarioOltsAutorizadas", Erro, "Erro ao obter OLTs autorizadas a utilizar",
                                   q::olts_autorizadas, {idServidor}, "tblUsuarioOltsAutorizadas");
}

namespace {
// A user may list what he himself is authorised to use.
Acesso ProprioUsuario(const char* parametro) {
    // The lambda keeps the pointer, not a copy of the text, so parametro must live as long as the
    // rule; the string literals passed below do.
    return Acesso::Por([parametro](TServerContainer1&, const Identidade& quem, const Entradas& e) {
        // The identity type is tested first, so a caller without a user session is refused before
        // the parameter is read. With session user 7, a parameter of 7 passes and 8 is refused.
        return quem.tipo == Identidade::Tipo::Sessao && e.Inteiro(parametro) == quem.idUsuario;
    }, {parametro});
}
}  // namespace

}  // namespace

void PublicarMetodosUsuarios(Registro& r) {
    const Acesso adm = Acesso::Administrador();
    r.Adicionar(Publicar("Usuarios", Usuarios, {"Key", "Erro"}, adm));
    // The length limits are declared with the publication because the method bodies do not check
    // them. Login has the limit 60 in the three methods that take it, so a change belongs in all
    // three.
    r.Adicionar(Publicar("UsuariosIncluir", UsuariosIncluir, {"Key", "Nome", "Login", "Senha", "Admin", "Erro", "ID"}, adm)
                    .TextoAte("Nome", 100).TextoAte("Login", 60));
    r.Adicionar(Publicar("UsuariosEditar", UsuariosEditar, {"Key", "ID", "Nome", "Login", "Senha", "Admin", "Erro"}, adm)
                    .TextoAte("Nome", 100).TextoAte("Login", 60));
    r.Adicionar(Publicar("UsuariosExcluir", UsuariosExcluir, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("UsuariosJaCadastrado", UsuariosJaCadastrado, {"Key", "ID", "Login"}, adm).TextoAte("Login", 60));
    r.Adicionar(Publicar("UsuariosoOltIncluir", UsuariosoOltIncluir, {"Key", "idUsuario", "idOLT", "Erro"}, adm));
    r.Adicionar(Publicar("UsuariosOltExcluir", UsuariosOltExcluir, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("UsuariosOltsListar", UsuariosOltsListar, {"Key", "Erro"}, adm));
    r.Adicionar(Publicar("UsuariosOltsConfigurarApiKey", UsuariosOltsConfigurarApiKey, {"Key", "uoID", "ApiKey"}, adm));
    r.Adicionar(Publicar("UsuariosMikrotiksListar", UsuariosMikrotiksListar, {"Key", "Erro"}, adm));
    r.Adicionar(Publicar("UsuariosMikrotikIncluir", UsuariosMikrotikIncluir, {"Key", "idUsuario", "idMikrotik", "Erro"}, adm));
    r.Adicionar(Publicar("UsuariosMikrotikExcluir", UsuariosMikrotikExcluir, {"Key", "idUsuario", "idMikrotik", "Erro"}, adm));
    r.Adicionar(Publicar("PermissoesListar", PermissoesListar, {"Key", "idUsuario", "idOLT", "Erro"}, adm));
    r.Adicionar(Publicar("PermissoesAddEdit", PermissoesAddEdit, {"Key", "idUsuario", "idOLT", "Dados", "Erro"}, adm));
    // These two use the own-user rule instead of adm. The text given to ProprioUsuario must be one
    // of the names in the method's list: "ID" here, "idUsuario" in the next.
    r.Adicionar(Publicar("UsuarioAnm2kAutorizados", UsuarioAnm2kAutorizados, {"Key", "Erro", "ID"}, ProprioUsuario("ID")));
    r.Adicionar(Publicar("UsuarioOltsAutorizadas", UsuarioOltsAutorizadas, {"Key", "idServidor", "idUsuario", "Erro"},
                         ProprioUsuario("idUsuario")));
}

}  // namespace orvalis
