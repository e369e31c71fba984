// Login, keys and permissions.
#include "common/cifra.hpp"
#include "common/texto.hpp"
#include "servidor/rpc/metodos_fh.hpp"
#include "servidor/rpc/registro.hpp"

#include <soci/soci.h>

namespace orvalis {

// Checks logins and turns the keys sent by callers into users, grants and permissions. Login
// compares the password with the stored one and, for an ordinary user, records a new key in
// usuarios_sessoes; getIdUsuarioByKey later maps that key back to the user for PermissoesVerifica
// and getUsuarioOltID. A grant is a row of usuarios_olts, and its ID is a different number from
// the OLT's own. PublicarMetodosAcesso ties the remote names to the methods and to who may call
// them.
const ContextoChamada& TMetodosFH::Chamada() const {
    static const ContextoChamada vazio;
    return chamada_ ? *chamada_ : vazio;
}

// Blanks the cells but keeps the columns, so the table's layout is the same for whoever reads it.
// A name in colunas that the table lacks is skipped.
void EsconderSegredos(Tabela& t, std::initializer_list<std::string_view> colunas) {
    for (std::string_view c : colunas)
        if (auto i = t.IndiceColuna(c))
            for (size_t l = 0; l < t.Linhas(); ++l) t.Definir(l, *i, std::string());
}

// Runs one query and wraps the table as a data set. The empty optional handed to Protegido is the
// result kept for failures, so a query that finds no rows still returns a data set, with zero
// rows.
std::optional<TFDJSONDataSets> TMetodosFH::Listar(const char* metodo, std::string& Erro, const std::string& mensagem,
                                                  const std::string& sql, const ParametrosSql& parametros,
                                                  const std::string& nomeTabela,
                                                  std::initializer_list<std::string_view> segredos) {
    Erro.clear();
    return Protegido(metodo, &Erro, mensagem, std::optional<TFDJSONDataSets>(), [&] {
        auto s = Banco().Obter();
        Tabela t = Consultar(*s, sql, parametros, nomeTabela);
        // Has to come before the move below, which gives the table away.
        EsconderSegredos(t, segredos);
        return std::optional<TFDJSONDataSets>(TFDJSONDataSets(std::move(t)));
    });
}

bool TMetodosFH::Login(const std::string& Login, const std::string& Senha, std::string& Erro, std::string& Retorno,
                       std::string& Nome, int& ID) {
    // Outputs are reset first, so a refused login carries nothing over from the caller's
    // variables.
    Erro.clear(), Retorno.clear(), Nome.clear(), ID = 0;
    try {
        // Trimming serves this test only: the query and the comparison below use Login and Senha
        // exactly as sent, spaces included.
        if (Aparar(Login).empty() || Aparar(Senha).empty()) {
            Erro = "Usuário ou senha inválido!";
            return false;
        }
        const std::string chave = NovoGuid();
        const std::string& manutencao = container_.Config().senhaManutencao;
        const bool ehManutencao = Login == "dunpil" && !manutencao.empty() && Senha == manutencao;

        auto s = Banco().Obter();
        Tabela u = Consultar(*s, "select id, nome, senha from usuarios where login = :login", {Login});
        std::string senhaGuardada = u.Vazia() ? std::string() : DecifrarSenha(u.Texto(0, "SENHA"));
        // An unknown login and a wrong password give the same message, so the answer does not tell
        // which of the two it was.
        if (!ehManutencao && (u.Vazia() || senhaGuardada != Senha)) {
            Erro = "Usuário ou senha inválido!";
            return false;
        }
        if (ehManutencao) {
            Nome = "dunpil";
            ID = 0;
            // No usuarios_sessoes row is written on this path, so getIdUsuarioByKey answers -1 for
            // such a key.
            container_.RegistrarChaveManutencao(chave);
        } else {
            Nome = u.Texto(0, "NOME");
            ID = int(u.Inteiro(0, "ID"));
            // This row is what makes the key usable later: getIdUsuarioByKey searches by GUID and
            // reads USUARIO_ID.
            Executar(*s,
                     "insert into usuarios_sessoes (USUARIO_ID, USUARIO_LOGIN, GUID, IP, DATA) "
                     "values (:ID, :LOGIN, :GUID, :IP, :DATA)",
                     {ID, Login, chave, Chamada().ip, DataHora::Agora()});
            // The commit comes before Retorno is filled, so a key is handed out only once its row
            // is stored.
            s.Commit();
        }
        Retorno = chave;
        return true;
    } catch (const std::exception& e) {
        Erro = std::string("Erro sistema [Login] ") + e.what();
        SalvarLog(std::string("Erro [Login]: ") + e.what());
        // Nome and ID may already be set when the insert or the commit throws, so they are cleared
        // again.
        Retorno.clear(), Nome.clear(), ID = 0;
        return false;
    }
}

// An id with no row answers false with Erro empty, just like a user who is not an administrator.
bool TMetodosFH::UserIsAdmin(const std::string&, int idUsuario, std::string& Erro) {
    Erro.clear();
    auto s = Banco().Obter();  // errors reach the caller through the dispatcher
    Tabela t = Consultar(*s, "select administrador from usuarios where id = :id", {idUsuario});
    return !t.Vazia() && t.Inteiro(0, "ADMINISTRADOR") == 1;
}

// A column name cannot be a bound parameter, so coluna becomes part of the SQL text and must be a
// literal from this code, as in the three callers below; ID is bound. An unknown server gives an
// empty string.
std::string TMetodosFH::LerSenhaServidor(const char* metodo, const char* coluna, int ID) {
    return Protegido(metodo, nullptr, "", std::string(), [&] {
        auto s = Banco().Obter();
        Tabela t = Consultar(*s, std::string("select ") + coluna + " from servidores_anm2k where id = :id", {ID});
        return t.Vazia() ? std::string() : t.Texto(0, coluna);
    });
}

// The stored, scrambled text is returned as stored.
std::string TMetodosFH::GetSenhaTL1(const std::string&, int ID) { return LerSenhaServidor("GetSenhaTL1", "TL1_SENHA", ID); }
std::string TMetodosFH::GetSenhaUNM(const std::string&, int ID) { return LerSenhaServidor("GetSenhaUNM", "UNM_SENHA", ID); }
// Reads the TL1 password, as the management clients expect.
std::string TMetodosFH::GetSenhaInformix(const std::string&, int ID) {
    return LerSenhaServidor("GetSenhaInformix", "TL1_SENHA", ID);
}

// Only converts the text and runs no query here. Login reads usuarios.senha through DecifrarSenha,
// the opposite step.
std::string TMetodosFH::GeraSenha(const std::string&, const std::string& Senha) { return CifrarSenha(Senha); }

// Returns -1 when no session row holds the key; callers pass that on as a user id instead of
// stopping.
int TMetodosFH::getIdUsuarioByKey(const std::string& Key) {
    return Protegido("getIdUsuarioByKey", nullptr, "", -1, [&] {
        auto s = Banco().Obter();
        Tabela t = Consultar(*s, "select USUARIO_ID from usuarios_sessoes where GUID = :k", {Key});
        return t.Vazia() ? -1 : int(t.Inteiro(0, "USUARIO_ID"));
    });
}

// ID is the grant's row (usuarios_olts.ID), not an OLT number; -1 when there is no such grant.
int TMetodosFH::getIdOltByID(int ID) {
    return Protegido("getIdOltByID", nullptr, "", -1, [&] {
        auto s = Banco().Obter();
        Tabela t = Consultar(*s, "select ID_OLT from usuarios_olts where ID = :id", {ID});
        return t.Vazia() ? -1 : int(t.Inteiro(0, "ID_OLT"));
    });
}

namespace {
// User u, menu m and OLT o, each with at least three digits (a minus sign stays in front), then "1".
std::string PalavraPermissao(long long u, long long m, long long o) {
    // User 7, menu 12, OLT 3 give "0070120031". Longer numbers are not cut: user 1234 gives
    // "1234", and -1 gives "-001".
    return Formatar("%.3lld%.3lld%.3lld1", u, m, o);
}
}  // namespace

// Despite its name, idOLT is a grant ID: getIdOltByID turns it into the OLT. The length of Key
// alone picks the lookup, 32 characters for an API key and any other length for a session key.
bool TMetodosFH::PermissoesVerifica(const std::string& Key, int idOLT, const std::string& Menu) {
    int o = getIdOltByID(idOLT);
    long long u;
    if (Key.size() == 32) {
        // An API key without a grant is an error the caller sees.
        auto s = Banco().Obter();
        Valor v = ValorUnico(*s, "SELECT ID_USUARIO FROM USUARIOS_OLTS WHERE API_KEY = :k", {Key});
        // This throw is outside the Protegido block, so it leaves the method; the one for Menu is
        // raised inside that block.
        if (!ParaInteiro(ValorComoTexto(v), u))
            throw std::runtime_error("'" + ValorComoTexto(v) + "' is not a valid integer value");
    } else {
        u = getIdUsuarioByKey(Key);
    }
    return Protegido("PermissoesVerifica", nullptr, "", false, [&] {
        long long menu;
        if (!ParaInteiro(Menu, menu)) throw std::runtime_error("'" + Menu + "' is not a valid integer value");
        auto s = Banco().Obter();
        // MENU is text holding a number: it is compared as a number
        Tabela t = Consultar(*s,
                             "select PERMISSAO from permissoes where ID_USUARIO = :u and ID_OLT = :o "
                             "and cast(MENU as bigint) = :m",
                             {int64_t(u), o, int64_t(menu)});
        // Finding the row is not enough: its deciphered text must spell the same user, menu and
        // OLT. A row whose ids were changed without rebuilding PERMISSAO therefore answers false.
        return !t.Vazia() && DecifrarSenha(t.Texto(0, "PERMISSAO")) == PalavraPermissao(u, menu, o);
    });
}

// Finds the user's grant from the management server's id and that server's own number for the OLT
// (ANM2K_OLT_ID). Returns usuarios_olts.ID, or 0 when nothing matches.
int TMetodosFH::getUsuarioOltID(const std::string& Key, int idServidorAnm2k, int idOLT) {
    int usuario = getIdUsuarioByKey(Key);
    return Protegido("getUsuarioOltID", nullptr, "", 0, [&] {
        auto s = Banco().Obter();
        Tabela t = Consultar(*s,
                             "SELECT uo.ID as uoID FROM usuarios_olts uo "
                             "LEFT outer JOIN olts o ON (uo.ID_OLT = o.ID) "
                             "LEFT OUTER JOIN servidores_anm2k ANM on (ANM.ID = o.ID_SERVIDOR) "
                             "WHERE uo.ID_USUARIO = :u AND o.ID_SERVIDOR = :s AND o.ANM2K_OLT_ID = :o",
                             {usuario, idServidorAnm2k, idOLT});
        return t.Vazia() ? 0 : int(t.Inteiro(0, "UOID"));
    });
}

// Zero stands for an unknown key, a key of another user and a failure alike, so the caller cannot
// tell them apart.
int TMetodosFH::getUsuarioOltIdByAPI(const std::string&, const std::string& ApiKey) {
    try {
        auto s = Banco().Obter();
        Tabela t = Consultar(*s, "select id, id_usuario from usuarios_olts where api_key = :k", {ApiKey});
        if (t.Vazia()) return 0;
        // Only administrators learn the grant of another user's key.
        const Identidade& quem = Chamada().identidade;
        if (!quem.administrador && t.Inteiro(0, "ID_USUARIO") != quem.idUsuario) return 0;
        long long id;
        return ParaInteiro(t.Texto(0, "ID"), id) ? int(id) : 0;
    } catch (...) {
        return 0;
    }
}

// Each name list follows the order of the method's parameters, outputs included. Login is open to
// all because its caller has no key yet, while the methods that return or produce passwords ask
// for an administrator.
void PublicarMetodosAcesso(Registro& r) {
    r.Adicionar(Publicar("Login", &TMetodosFH::Login, {"Login", "Senha", "Erro", "Retorno", "Nome", "ID"}, Acesso::Livre()));
    r.Adicionar(Publicar("UserIsAdmin", &TMetodosFH::UserIsAdmin, {"Key", "idUsuario", "Erro"}, Acesso::Autenticado()));
    r.Adicionar(Publicar("GetSenhaInformix", &TMetodosFH::GetSenhaInformix, {"Key", "ID"}, Acesso::Administrador()));
    r.Adicionar(Publicar("GeraSenha", &TMetodosFH::GeraSenha, {"Key", "Senha"}, Acesso::Administrador()));
    r.Adicionar(Publicar("PermissoesVerifica", &TMetodosFH::PermissoesVerifica, {"Key", "idOLT", "Menu"}, Acesso::Autenticado()));
    r.Adicionar(Publicar("GetSenhaTL1", &TMetodosFH::GetSenhaTL1, {"Key", "ID"}, Acesso::Administrador()));
    r.Adicionar(Publicar("GetSenhaUNM", &TMetodosFH::GetSenhaUNM, {"Key", "ID"}, Acesso::Administrador()));
    r.Adicionar(Publicar("getUsuarioOltID", &TMetodosFH::getUsuarioOltID, {"Key", "idServidorAnm2k", "idOLT"}, Acesso::Autenticado()));
    r.Adicionar(Publicar("getUsuarioOltIdByAPI", &TMetodosFH::getUsuarioOltIdByAPI, {"Key", "ApiKey"}, Acesso::Autenticado()));
}

}  // namespace orvalis
