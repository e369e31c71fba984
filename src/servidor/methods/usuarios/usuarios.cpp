// User administration: users, their grants on OLTs (with API keys) and menu permissions.
#include "common/cifra.hpp"
#include "common/texto.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"

#include <soci/soci.h>

namespace orvalis {

namespace {

std::optional<TFDJSONDataSets> Usuarios(TMetodosFH& c, const std::string&, std::string& Erro) {
    return Listar(c, "Usuarios", Erro, "Erro ao listar Usuários", "select * from usuarios", {}, "usuarios", {"SENHA"});
}

bool UsuariosIncluir(TMetodosFH& c, const std::string&, const std::string& Nome, const std::string& Login,
                                 const std::string& Senha, bool Admin, std::string& Erro, int& ID) {
    Erro.clear();
    ID = 0;
    return Protegido("UsuariosIncluir", &Erro, "Erro ao incluir usuário", false, [&] {
        auto s = c.Banco().Obter();
        if (!Consultar(*s, "select ID from USUARIOS where LOGIN = :login", {Login}).Vazia()) {
            Erro = "O Login informado já está em uso!";
            return false;
        }
        int novo = ProximoId(*s, "usuarios");
        Executar(*s, "insert into usuarios (id, nome, login, senha, administrador) values (:id, :nome, :login, :senha, :admin)",
                 {novo, Nome, Login, CifrarSenha(Senha), Admin ? 1 : 0});
        s.Commit();
        ID = novo;
        return novo > 0;
    });
}

bool UsuariosEditar(TMetodosFH& c, const std::string&, int ID, const std::string& Nome, const std::string& Login,
                                const std::string& Senha, bool Admin, std::string& Erro) {
    Erro.clear();
    return Protegido("UsuariosEditar", &Erro, "Erro ao editar usuário", false, [&] {
        auto s = c.Banco().Obter();
        if (!Consultar(*s, "select ID from USUARIOS where LOGIN = :login and ID <> :id", {Login, ID}).Vazia()) {
            Erro = "O Login informado já está em uso!";
            return false;
        }
        if (!Senha.empty())
            Executar(*s, "update usuarios set nome = :nome, login = :login, senha = :senha, administrador = :admin where id = :id",
                     {Nome, Login, CifrarSenha(Senha), Admin ? 1 : 0, ID});
        else  // an empty password keeps the stored one
            Executar(*s, "update usuarios set nome = :nome, login = :login, administrador = :admin where id = :id",
                     {Nome, Login, Admin ? 1 : 0, ID});
        s.Commit();
        c.Container().EsquecerChaves();  // the administrator flag may have changed
        return true;
    });
}

bool UsuariosExcluir(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("UsuariosExcluir", &Erro, "Erro ao excluir usuário", false, [&] {
        auto s = c.Banco().Obter();
        if (Consultar(*s, "select id from usuarios where administrador = 1 and id <> :id", {ID}).Vazia()) {
            Erro = "O sistema deverá conter pelo menos um usuário ADMIN!";
            return false;
        }
        // The user and everything that hangs on him go together or not at all.
        Executar(*s, "delete from usuarios where id = :id", {ID});
        Executar(*s, "delete from permissoes where id_usuario = :id", {ID});
        Executar(*s, "delete from usuarios_olts where id_usuario = :id", {ID});
        s.Commit();
        c.Container().EsquecerChaves();
        return true;
    });
}

bool UsuariosJaCadastrado(TMetodosFH& c, const std::string&, int ID, const std::string& Login) {
    return Protegido("UsuariosJaCadastrado", nullptr, "", false, [&] {
        auto s = c.Banco().Obter();
        Tabela t = ID != 0 ? Consultar(*s, "select ID from USUARIOS where LOGIN = :LOGIN and ID <> :ID", {Login, ID})
                           : Consultar(*s, "select ID from USUARIOS where LOGIN = :LOGIN", {Login});
        return !t.Vazia();
    });
}

bool UsuariosoOltIncluir(TMetodosFH& c, const std::string&, int idUsuario, int idOLT, std::string& Erro) {
    Erro.clear();
    {  // a database error of the duplicate check reaches the caller
        auto s = c.Banco().Obter();
        if (!Consultar(*s, "select id from usuarios_olts where id_olt = :o and id_usuario = :u", {idOLT, idUsuario}).Vazia()) {
            Erro = "Essa OLT já está adicionada para esse usuário!";
            return false;
        }
    }
    return Protegido("UsuariosoOltIncluir", &Erro, "Erro atribuir OLT ao usuário", false, [&] {
        auto s = c.Banco().Obter();
        long long n = Executar(*s, "insert into usuarios_olts (id, id_olt, id_usuario) values (:id, :o, :u)",
                               {ProximoId(*s, "usuarios_olts"), idOLT, idUsuario});
        s.Commit();
        return n > 0;
    });
}

bool UsuariosOltExcluir(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("UsuariosOltExcluir", &Erro, "Erro ao OLT do usuário", false, [&] {
        auto s = c.Banco().Obter();
        long long n = Executar(*s, "delete from usuarios_olts where id = :id", {ID});
        s.Commit();
        c.Container().EsquecerChaves();  // an API key of the grant stops working
        return n > 0;
    });
}

std::optional<TFDJSONDataSets> UsuariosOltsListar(TMetodosFH& c, const std::string&, std::string& Erro) {
    return Listar(c, "UsuariosOltsListar", Erro, "Erro ao listar Usuários OLT",
                  "SELECT OU.ID, OU.ID_OLT, OU.ID_USUARIO, O.NOME AS OLT, ANM.NOME AS SERVIDOR, OU.API_KEY FROM usuarios_olts OU "
                  "LEFT OUTER JOIN olts O ON (OU.ID_OLT = O.ID) "
                  "LEFT OUTER JOIN servidores_anm2k ANM ON (O.ID_SERVIDOR = ANM.ID)",
                  {}, "usuarios_olts");
}

bool UsuariosOltsConfigurarApiKey(TMetodosFH& c, const std::string&, int uoID, const std::string& ApiKey) {
    const bool limpar = Aparar(ApiKey).empty();
    // Refusals travel as the call's error: the method has no other way to say why.
    if (!limpar && ApiKey.size() != 32)
        throw ErroChamada(400, "A chave de API deve ter exatamente 32 caracteres (ou ficar em branco para removê-la)!");
    {
        auto s = c.Banco().Obter();
        if (!limpar && !Consultar(*s, "select id from usuarios_olts where API_KEY = :k and ID <> :id", {ApiKey, uoID}).Vazia())
            throw ErroChamada(409, "A chave de API informada já está em uso por outra concessão!");
    }
    return Protegido("UsuariosOltsConfigurarApiKey", nullptr, "", false, [&] {
        auto s = c.Banco().Obter();
        if (!limpar) Executar(*s, "UPDATE USUARIOS_OLTS SET API_KEY = :k where ID = :id", {ApiKey, uoID});
        else Executar(*s, "UPDATE USUARIOS_OLTS SET API_KEY = NULL where ID = :id", {uoID});
        s.Commit();
        c.Container().EsquecerChaves();
        return true;
    });
}

std::optional<TFDJSONDataSets> PermissoesListar(TMetodosFH& c, const std::string&, int idUsuario, int idOLT, std::string& Erro) {
    Erro.clear();
    return Protegido("PermissoesListar", &Erro, "Erro ao listar permissões", std::optional<TFDJSONDataSets>(), [&] {
        auto s = c.Banco().Obter();
        Tabela t = Consultar(*s,
                             "select ID, ID_USUARIO, ID_OLT, MENU, PERMISSAO from permissoes where ID_USUARIO = :u and ID_OLT = :o",
                             {idUsuario, idOLT}, "tblPermissoes");
        size_t c = t.PosicaoColuna("PERMISSAO");
        for (size_t l = 0; l < t.Linhas(); ++l) t.Definir(l, c, DecifrarSenha(t.Texto(l, "PERMISSAO")));
        return std::optional<TFDJSONDataSets>(TFDJSONDataSets(std::move(t)));
    });
}

bool PermissoesAddEdit(TMetodosFH& c, const std::string&, int idUsuario, int idOLT, const TFDJSONDataSets& Dados,
                                   const std::string&) {
    return Protegido("PermissoesAddEdit", nullptr, "", false, [&] {
        if (Dados.Quantidade() == 0) throw std::runtime_error("nenhum conjunto de dados recebido");
        const Tabela& novas = Dados.Obter(0);
        auto s = c.Banco().Obter();
        // The old set is replaced by the new one in one transaction: never half of each.
        Executar(*s, "delete from permissoes where ID_USUARIO = :u and ID_OLT = :o", {idUsuario, idOLT});
        for (size_t l = 0; l < novas.Linhas(); ++l) {
            Executar(*s,
                     "insert into permissoes (ID, ID_USUARIO, ID_OLT, MENU, PERMISSAO) values (:id, :u, :o, :m, :p)",
                     {ProximoId(*s, "permissoes"), novas.Obter(l, "ID_USUARIO"), novas.Obter(l, "ID_OLT"),
                      novas.Texto(l, "MENU"), CifrarSenha(novas.Texto(l, "PERMISSAO"))});
        }
        s.Commit();
        return true;
    });
}

std::optional<TFDJSONDataSets> UsuarioAnm2kAutorizados(TMetodosFH& c, const std::string&, std::string& Erro, int ID) {
    std::string sql =
        "select min(U.ID) as ID_USUARIO, S.ID AS ID_SERVIDOR, min(S.NOME) AS NOME_SERVIDOR "
        "from usuarios_olts as U "
        "left outer join olts as O on (O.id = U.ID_OLT) "
        "left outer join servidores_anm2k as S ON (S.ID = O.ID_SERVIDOR) ";
    ParametrosSql p;
    if (ID != 0) {
        sql += "where U.ID_USUARIO = :idUsuario ";
        p.push_back(ID);
    }
    sql += "group by ID_SERVIDOR";
    return Listar(c, "UsuarioAnm2kAutorizados", Erro, "Erro ao obter Servidores autorizados a utilizar", sql, p,
                  "tblUsuarioAnm2kAutorizados");
}

std::optional<TFDJSONDataSets> UsuarioOltsAutorizadas(TMetodosFH& c, const std::string&, int idServidor, int idUsuario,
                                                                  std::string& Erro) {
    std::string sql =
        "select U.ID, U.ID_OLT, S.ID AS ID_SERVIDOR, O.ANM2K_OLT_ID, O.NOME AS NOME_OLT "
        "from usuarios_olts as U "
        "left outer join olts as O on (O.id = U.ID_OLT) "
        "left outer join servidores_anm2k as S ON (S.ID = O.ID_SERVIDOR) "
        "where 1=1 ";
    ParametrosSql p;
    if (idUsuario != 0) {
        sql += "and U.ID_USUARIO = :idUsuario ";
        p.push_back(idUsuario);
    }
    sql += "and O.ID_SERVIDOR = :idServidor";
    p.push_back(idServidor);
    return Listar(c, "UsuarioOltsAutorizadas", Erro, "Erro ao obter OLTs autorizadas a utilizar", sql, p,
                  "tblUsuarioOltsAutorizadas");
}

namespace {
// A user may list what he himself is authorised to use.
Acesso ProprioUsuario(const char* parametro) {
    return Acesso::Por([parametro](TServerContainer1&, const Identidade& quem, const Entradas& e) {
        return quem.tipo == Identidade::Tipo::Sessao && e.Inteiro(parametro) == quem.idUsuario;
    }, {parametro});
}
}  // namespace

}  // namespace

void PublicarMetodosUsuarios(Registro& r) {
    const Acesso adm = Acesso::Administrador();
    r.Adicionar(Publicar("Usuarios", Usuarios, {"Key", "Erro"}, adm));
    r.Adicionar(Publicar("UsuariosIncluir", UsuariosIncluir, {"Key", "Nome", "Login", "Senha", "Admin", "Erro", "ID"}, adm));
    r.Adicionar(Publicar("UsuariosEditar", UsuariosEditar, {"Key", "ID", "Nome", "Login", "Senha", "Admin", "Erro"}, adm));
    r.Adicionar(Publicar("UsuariosExcluir", UsuariosExcluir, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("UsuariosJaCadastrado", UsuariosJaCadastrado, {"Key", "ID", "Login"}, adm));
    r.Adicionar(Publicar("UsuariosoOltIncluir", UsuariosoOltIncluir, {"Key", "idUsuario", "idOLT", "Erro"}, adm));
    r.Adicionar(Publicar("UsuariosOltExcluir", UsuariosOltExcluir, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("UsuariosOltsListar", UsuariosOltsListar, {"Key", "Erro"}, adm));
    r.Adicionar(Publicar("UsuariosOltsConfigurarApiKey", UsuariosOltsConfigurarApiKey, {"Key", "uoID", "ApiKey"}, adm));
    r.Adicionar(Publicar("PermissoesListar", PermissoesListar, {"Key", "idUsuario", "idOLT", "Erro"}, adm));
    r.Adicionar(Publicar("PermissoesAddEdit", PermissoesAddEdit, {"Key", "idUsuario", "idOLT", "Dados", "Erro"}, adm));
    r.Adicionar(Publicar("UsuarioAnm2kAutorizados", UsuarioAnm2kAutorizados, {"Key", "Erro", "ID"}, ProprioUsuario("ID")));
    r.Adicionar(Publicar("UsuarioOltsAutorizadas", UsuarioOltsAutorizadas, {"Key", "idServidor", "idUsuario", "Erro"},
                         ProprioUsuario("idUsuario")));
}

}  // namespace orvalis
