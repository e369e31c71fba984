// Login, keys and permissions.
#include "common/cifra.hpp"
#include "common/texto.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/acesso/acesso.hpp"
#include "servidor/methods/grupos.hpp"
#include "sql/sistema.hpp"

#include <soci/soci.h>

namespace orvalis {

namespace {

bool Login(TMetodosFH& c, const std::string& Login, const std::string& Senha, std::string& Erro, std::string& Retorno,
                       std::string& Nome, int& ID) {
    Erro.clear(), Retorno.clear(), Nome.clear(), ID = 0;
    try {
        if (Aparar(Login).empty() || Aparar(Senha).empty()) {
            Erro = "Usuário ou senha inválido!";
            return false;
        }
        // Guessing: after repeated failures of this login from this address, or from this
        // address at all, tries are refused at once, for a growing delay, whatever the password and whether the login exists.
        TentativasLogin& tentativas = c.Container().Tentativas();
        const std::string& ip = c.Chamada().ip;
        bool registrar = false;
        if (long long espera = tentativas.Espera(Login, ip, registrar); espera > 0) {
            if (registrar) SalvarLog("Login recusado por excesso de tentativas: login '" + Login + "', endereço " + ip);
            Erro = Formatar("Muitas tentativas de login sem sucesso: aguarde %lld segundo(s) e tente novamente.", espera);
            return false;
        }
        const std::string chave = NovoGuid();
        const std::string& manutencao = c.Container().Config().senhaManutencao;
        const bool ehManutencao = Login == "dunpil" && !manutencao.empty() && Senha == manutencao;

        // the lease is given back before the failure count is touched: that count takes a lease
        // of its own, and logins holding every lease while waiting for one more would wait forever
        bool aceito = false;
        {
            auto s = c.Banco().Obter();
            Tabela u = Consultar(*s, sql::sistema::acesso::usuario_por_login, {Login});
            std::string senhaGuardada = u.Vazia() ? std::string() : DecifrarSenha(u.Texto(0, "SENHA"));
            aceito = ehManutencao || (!u.Vazia() && senhaGuardada == Senha);
            if (aceito && !ehManutencao) {
                Nome = u.Texto(0, "NOME");
                ID = int(u.Inteiro(0, "ID"));
                Executar(*s,
                         sql::sistema::acesso::sessao_incluir,
                         {ID, Login, chave, c.Chamada().ip, DataHora::Agora()});
                s.Commit();
            }
        }
        if (!aceito) {
            tentativas.Falhou(Login, ip);
            Erro = "Usuário ou senha inválido!";
            return false;
        }
        tentativas.Acertou(Login, ip);
        if (ehManutencao) {
            Nome = "dunpil";
            ID = 0;
            c.Container().RegistrarChaveManutencao(chave);
        }
        Retorno = chave;
        return true;
    } catch (const std::exception& e) {
        // the database's text quotes the values sent: it goes to the log only
        Erro = "Erro sistema [Login]";
        SalvarLog(std::string("Erro [Login]: ") + MensagemSemValores(e));
        Retorno.clear(), Nome.clear(), ID = 0;
        return false;
    }
}

bool UserIsAdmin(TMetodosFH& c, const std::string&, int idUsuario, std::string& Erro) {
    Erro.clear();
    auto s = c.Banco().ObterLeitura();  // errors reach the caller through the dispatcher
    Tabela t = Consultar(*s, sql::sistema::acesso::usuario_administrador, {idUsuario});
    return !t.Vazia() && t.Inteiro(0, "ADMINISTRADOR") == 1;
}

std::string LerSenhaServidor(TMetodosFH& c, const char* metodo, const char* coluna, int ID) {
    return Protegido(metodo, nullptr, "", std::string(), [&] {
        auto s = c.Banco().ObterLeitura();
        Tabela t = Consultar(*s, sql::sistema::acesso::senhas_do_servidor, {ID});
        return t.Vazia() ? std::string() : t.Texto(0, coluna);
    });
}

// The stored, scrambled text is returned as stored.
std::string GetSenhaTL1(TMetodosFH& c, const std::string&, int ID) { return LerSenhaServidor(c, "GetSenhaTL1", "TL1_SENHA", ID); }
std::string GetSenhaUNM(TMetodosFH& c, const std::string&, int ID) { return LerSenhaServidor(c, "GetSenhaUNM", "UNM_SENHA", ID); }
// Reads the TL1 password, as the management clients expect.
std::string GetSenhaInformix(TMetodosFH& c, const std::string&, int ID) {
    return LerSenhaServidor(c, "GetSenhaInformix", "TL1_SENHA", ID);
}

std::string GeraSenha(TMetodosFH&, const std::string&, const std::string& Senha) { return CifrarSenha(Senha); }

}  // namespace

int getIdUsuarioByKey(TMetodosFH& c, const std::string& Key) {
    return Protegido("getIdUsuarioByKey", nullptr, "", -1, [&] {
        auto s = c.Banco().ObterLeitura();
        Tabela t = Consultar(*s, sql::sistema::acesso::usuario_da_sessao, {Key});
        return t.Vazia() ? -1 : int(t.Inteiro(0, "USUARIO_ID"));
    });
}

int getIdOltByID(TMetodosFH& c, int ID) {
    return Protegido("getIdOltByID", nullptr, "", -1, [&] {
        auto s = c.Banco().ObterLeitura();
        Tabela t = Consultar(*s, sql::sistema::acesso::olt_da_concessao, {ID});
        return t.Vazia() ? -1 : int(t.Inteiro(0, "ID_OLT"));
    });
}

namespace {
// User u, menu m and OLT o, each with at least three digits (a minus sign stays in front), then "1".
std::string PalavraPermissao(long long u, long long m, long long o) {
    return Formatar("%.3lld%.3lld%.3lld1", u, m, o);
}
}  // namespace

bool PermissoesVerifica(TMetodosFH& c, const std::string& Key, int idOLT, const std::string& Menu) {
    int o = getIdOltByID(c, idOLT);
    long long u;
    if (Key.size() == 32) {
        // An API key without a grant is an error the caller sees.
        auto s = c.Banco().ObterLeitura();
        Valor v = ValorUnico(*s, sql::sistema::acesso::usuario_da_chave_api, {Key});
        if (!ParaInteiro(ValorComoTexto(v), u))
            throw std::runtime_error("'" + ValorComoTexto(v) + "' is not a valid integer value");
    } else {
        u = getIdUsuarioByKey(c, Key);
    }
    return Protegido("PermissoesVerifica", nullptr, "", false, [&] {
        long long menu;
        if (!ParaInteiro(Menu, menu)) throw std::runtime_error("'" + Menu + "' is not a valid integer value");
        auto s = c.Banco().ObterLeitura();
        // MENU is text holding a number: it is compared as a number
        Tabela t = Consultar(*s,
                             sql::sistema::acesso::permissao,
                             {int64_t(u), o, int64_t(menu)});
        return !t.Vazia() && DecifrarSenha(t.Texto(0, "PERMISSAO")) == PalavraPermissao(u, menu, o);
    });
}

std::string ComOltsVisiveis(const std::string& consulta) {
    return "with olts_visiveis (ID_OLT) as (" + sql::sistema::visiveis::olts + ")\n" + consulta;
}

ParametrosSql ParametrosOltsVisiveis(const Identidade& quem) {
    switch (quem.tipo) {
        case Identidade::Tipo::Sessao: return {quem.idUsuario, 0, 1};           // every grant of the user
        case Identidade::Tipo::ApiKey: return {quem.idUsuario, quem.idGrant, 0};  // its own grant only
        default: return {-1, 0, 0};                                               // none
    }
}

namespace {

int getUsuarioOltID(TMetodosFH& c, const std::string& Key, int idServidorAnm2k, int idOLT) {
    int usuario = getIdUsuarioByKey(c, Key);
    return Protegido("getUsuarioOltID", nullptr, "", 0, [&] {
        auto s = c.Banco().ObterLeitura();
        Tabela t = Consultar(*s,
                             sql::sistema::acesso::concessao_do_usuario,
                             {usuario, idServidorAnm2k, idOLT});
        return t.Vazia() ? 0 : int(t.Inteiro(0, "UOID"));
    });
}

int getUsuarioOltIdByAPI(TMetodosFH& c, const std::string&, const std::string& ApiKey) {
    try {
        auto s = c.Banco().ObterLeitura();
        Tabela t = Consultar(*s, sql::sistema::acesso::concessao_da_chave_api, {ApiKey});
        if (t.Vazia()) return 0;
        // Only administrators learn the grant of another user's key.
        const Identidade& quem = c.Chamada().identidade;
        if (!quem.administrador && t.Inteiro(0, "ID_USUARIO") != quem.idUsuario) return 0;
        long long id;
        return ParaInteiro(t.Texto(0, "ID"), id) ? int(id) : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

void PublicarMetodosAcesso(Registro& r) {
    r.Adicionar(Publicar("Login", Login, {"Login", "Senha", "Erro", "Retorno", "Nome", "ID"}, Acesso::Livre())
                    .TextoAte("Login", 60));
    // about another user only to an administrator
    r.Adicionar(Publicar("UserIsAdmin", UserIsAdmin, {"Key", "idUsuario", "Erro"},
                         Acesso::Por([](TServerContainer1&, const Identidade& quem, const Entradas& e) {
                             return quem.idUsuario > 0 && e.Inteiro("idUsuario") == quem.idUsuario;
                         }, {"idUsuario"})));
    r.Adicionar(Publicar("GetSenhaInformix", GetSenhaInformix, {"Key", "ID"}, Acesso::Administrador()));
    r.Adicionar(Publicar("GeraSenha", GeraSenha, {"Key", "Senha"}, Acesso::Administrador()));
    r.Adicionar(Publicar("PermissoesVerifica", PermissoesVerifica, {"Key", "idOLT", "Menu"}, Acesso::Autenticado()));
    r.Adicionar(Publicar("GetSenhaTL1", GetSenhaTL1, {"Key", "ID"}, Acesso::Administrador()));
    r.Adicionar(Publicar("GetSenhaUNM", GetSenhaUNM, {"Key", "ID"}, Acesso::Administrador()));
    r.Adicionar(Publicar("getUsuarioOltID", getUsuarioOltID, {"Key", "idServidorAnm2k", "idOLT"}, Acesso::Autenticado()));
    r.Adicionar(Publicar("getUsuarioOltIdByAPI", getUsuarioOltIdByAPI, {"Key", "ApiKey"}, Acesso::Autenticado()));
}

}  // namespace orvalis
