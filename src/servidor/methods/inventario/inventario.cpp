// Inventory methods: management servers, OLTs, default and per-model ONU settings, VLAN plans
// and routers.
#include "common/cifra.hpp"
#include "common/texto.hpp"
#include "servidor/methods/inventario/registros.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"

#include <chrono>
#include <ctime>
#include <soci/soci.h>

namespace orvalis {

namespace {

namespace {

const std::vector<std::string> kColunasServidor = {"NOME",           "HOST",           "TL1_PORTA",   "TL1_LOGIN",
                                                   "TL1_SENHA",      "INFORMIX_SERVER", "INFORMIX_LOGIN", "INFORMIX_SENHA",
                                                   "TL1_TIMEOUT",    "TIPO_SERVIDOR",  "UNM_HOST",    "UNM_PORTA",
                                                   "UNM_LOGIN",      "UNM_SENHA"};
const std::set<std::string> kSenhasServidor = {"TL1_SENHA", "INFORMIX_SENHA", "UNM_SENHA"};
const std::set<std::string> kSenhasOlt = {"TELNET_SENHA", "TELNET_SENHA_EN"};

// An OLT and what hangs on it; the caller commits.
void ExcluirOlt(soci::session& s, int id) {
    for (const char* tabela : {"olts_configs", "olts_configs_onus", "olts_configs_vlans", "usuarios_olts"})
        Executar(s, std::string("delete from ") + tabela + " where id_olt = :id", {id});
    Executar(s, "delete from olts where id = :id", {id});
}

bool Existe(soci::session& s, const std::string& tabela, int id) {
    return !Consultar(s, "select ID from " + tabela + " where id = :id", {id}).Vazia();
}

// "where <coluna> = :id" when the OLT id is not 0; every row otherwise.
std::string FiltroOlt(const std::string& coluna, int idOLT, ParametrosSql& p) {
    if (idOLT == 0) return {};
    p.push_back(idOLT);
    return " where " + coluna + " = :idOLT";
}

}  // namespace

std::optional<TFDJSONDataSets> Anm2kListar(TMetodosFH& c, const std::string&, std::string& Erro) {
    return Listar(c, "Anm2kListar", Erro, "Erro ao listar servidores XNM", "select * from servidores_anm2k", {},
                  "servidores_anm2k", {"TL1_SENHA", "INFORMIX_SENHA", "UNM_SENHA"});
}

bool IncluirRegistro(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem, const std::string& tabela,
                                 const TFDJSONDataSets& Dados, int& ID, const RegrasGravacao& regras) {
    Erro.clear();
    ID = 0;
    return Protegido(metodo, &Erro, mensagem, false, [&] {
        const Tabela& r = RegistroRecebido(Dados);
        auto s = c.Banco().Obter();
        int novo = GravarRegistro(*s, tabela, r, std::nullopt, regras);
        s.Commit();
        ID = novo;
        return true;
    });
}

bool EditarRegistro(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem, const std::string& tabela,
                                const TFDJSONDataSets& Dados, const RegrasGravacao& regras) {
    Erro.clear();
    return Protegido(metodo, &Erro, mensagem, false, [&] {
        const Tabela& r = RegistroRecebido(Dados);
        int id = InteiroDoRegistro(r, "ID");
        auto s = c.Banco().Obter();
        if (!Existe(*s, tabela, id)) {
            Erro = "Registro não localizado!";
            return false;
        }
        GravarRegistro(*s, tabela, r, id, regras);
        s.Commit();
        return true;
    });
}

bool Anm2kIncluir(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro, int& ID) {
    return IncluirRegistro(c, "Anm2kIncluir", Erro, "Erro ao incluir servidor XNM", "servidores_anm2k", Dados, ID,
                           {kColunasServidor, true, kSenhasServidor, false});
}

bool Anm2kEditar(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro) {
    return EditarRegistro(c, "Anm2kEditar", Erro, "Erro ao editar servidor XNM", "servidores_anm2k", Dados,
                          {kColunasServidor, true, kSenhasServidor, true});
}

bool Anm2kExcluir(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("Anm2kExcluir", &Erro, "Erro ao excluir servidor XNM", false, [&] {
        auto s = c.Banco().Obter();
        Tabela olts = Consultar(*s, "select id from olts where id_servidor = :id", {ID});
        // One transaction: a server is never left half deleted.
        for (size_t l = 0; l < olts.Linhas(); ++l) ExcluirOlt(*s, int(olts.Inteiro(l, "ID")));
        Executar(*s, "delete from servidores_anm2k where id = :id", {ID});
        s.Commit();
        c.Container().EsquecerChaves();
        return true;
    });
}

std::optional<TFDJSONDataSets> OltsListar(TMetodosFH& c, const std::string&, std::string& Erro) {
    return Listar(c, "OltsListar", Erro, "Erro ao listar OLTs", "select * from olts", {}, "olts",
                  {"TELNET_SENHA", "TELNET_SENHA_EN"});
}

bool OltsIncluir(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro, int& ID) {
    return IncluirRegistro(c, "OltsIncluir", Erro, "Erro ao incluir OLT", "olts", Dados, ID, {{}, false, kSenhasOlt, false});
}

bool OltsEditar(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro) {
    return EditarRegistro(c, "OltsEditar", Erro, "Erro ao editar OLT", "olts", Dados, {{}, false, kSenhasOlt, true});
}

bool OltsExcluir(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("OltsExcluir", &Erro, "Erro ao excluir OLT", false, [&] {
        auto s = c.Banco().Obter();
        ExcluirOlt(*s, ID);
        s.Commit();
        c.Container().EsquecerChaves();
        return true;
    });
}

std::optional<TFDJSONDataSets> OltsConfigsPadroes(TMetodosFH& c, const std::string&, int idOLT, std::string& Erro) {
    ParametrosSql p;
    std::string sql = "select * from olts_configs" + FiltroOlt("id_olt", idOLT, p);
    return Listar(c, "OltsConfigsPadroes", Erro, "Erro ao obter configurações padrões da OLT", sql, p, "tblOltsConfigsPadroes");
}

bool OltsConfigsPadroesSalvar(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro, int& ID) {
    Erro.clear();
    ID = 0;
    return Protegido("OltsConfigsPadroesSalvar", &Erro, "Erro ao salvar configurações padrões da OLT", false, [&] {
        const Tabela& r = RegistroRecebido(Dados);
        auto s = c.Banco().Obter();
        Tabela atual = Consultar(*s, "select ID from olts_configs where id_olt = :o", {InteiroDoRegistro(r, "ID_OLT")});
        std::optional<int> existente;
        if (!atual.Vazia()) existente = int(atual.Inteiro(0, "ID"));
        int salvo = GravarRegistro(*s, "olts_configs", r, existente);
        s.Commit();
        auto idRecebido = r.IndiceColuna("ID");
        if (idRecebido && r.Texto(0, "ID") == "0") ID = salvo;
        return true;
    });
}

std::optional<TFDJSONDataSets> OltsConfigsOnusListar(TMetodosFH& c, const std::string&, int idOLT, std::string& Erro) {
    ParametrosSql p;
    std::string sql = "select * from olts_configs_onus" + FiltroOlt("id_olt", idOLT, p);
    return Listar(c, "OltsConfigsOnusListar", Erro, "Erro ao obter configurações ONUs da OLT", sql, p, "tblOltsConfigsOnusListar");
}

bool SalvarSemDuplicar(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem, const std::string& tabela,
                                   const TFDJSONDataSets& Dados, int& ID, const std::string& duplicado,
                                   const std::string& condicaoDuplicado, std::initializer_list<const char*> colunasDuplicado) {
    Erro.clear();
    ID = 0;
    return Protegido(metodo, &Erro, mensagem, false, [&] {
        const Tabela& r = RegistroRecebido(Dados);
        const int id = InteiroDoRegistro(r, "ID");
        ParametrosSql p;
        for (const char* c : colunasDuplicado) {
            auto i = r.IndiceColuna(c);
            p.push_back(i ? r.Obter(0, *i) : Valor{});
        }
        std::string sql = "select ID from " + tabela + " where " + condicaoDuplicado;
        if (id != 0) {
            sql += " and ID <> :ID";
            p.push_back(id);
        }
        auto s = c.Banco().Obter();
        if (!Consultar(*s, sql, p).Vazia()) {
            Erro = duplicado;
            return false;
        }
        // an incoming id that no longer exists makes a new row
        std::optional<int> existente;
        if (Existe(*s, tabela, id)) existente = id;
        int salvo = GravarRegistro(*s, tabela, r, existente);
        s.Commit();
        ID = salvo;
        return true;
    });
}

bool OltsConfigsOnusAddEdit(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro, int& ID) {
    return SalvarSemDuplicar(c, "OltsConfigsOnusAddEdit", Erro, "Erro ao adicinar/editar configurações de ONUs da OLT",
                             "olts_configs_onus", Dados, ID, "ONU já está cadastrada!", "MODELO = :MODELO AND ID_OLT = :idOLT",
                             {"MODELO", "ID_OLT"});
}

bool ExcluirPorId(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem, const std::string& tabela,
                              int ID) {
    Erro.clear();
    return Protegido(metodo, &Erro, mensagem, false, [&] {
        auto s = c.Banco().Obter();
        long long n = Executar(*s, "delete from " + tabela + " where id = :id", {ID});
        s.Commit();
        return n > 0;
    });
}

bool OltsConfigsOnusDel(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    return ExcluirPorId(c, "OltsConfigsOnusDel", Erro, "Erro ao deletar ONU configurações da OLT", "olts_configs_onus", ID);
}

std::optional<TFDJSONDataSets> OltsConfigsVlansListar(TMetodosFH& c, const std::string&, int idOLT, std::string& Erro) {
    ParametrosSql p;
    std::string sql = "select ocv.*, mk.NOME as NomeMikrotik from olts_configs_vlans as ocv "
                      "left OUTER JOIN mikrotiks as mk on (mk.id = ocv.id_mikrotik)" +
                      FiltroOlt("ocv.id_olt", idOLT, p);
    return Listar(c, "OltsConfigsVlansListar", Erro, "Erro ao obter Configurações de Vlans do Servidor", sql, p,
                  "tblOltsConfigsVlansListar");
}

bool OltsConfigsVlansAddEdit(TMetodosFH& c, const std::string&, const TFDJSONDataSets& Dados, std::string& Erro, int& ID) {
    return SalvarSemDuplicar(c, "OltsConfigsVlansAddEdit", Erro, "Erro ao Adicionar/Editar configurações de Vlans do Servidor",
                             "olts_configs_vlans", Dados, ID, "SLOT e PON já cadastrado!",
                             "SLOT = :SLOT and PORTA = :PORTA AND ID_OLT = :idOLT", {"SLOT", "PORTA", "ID_OLT"});
}

bool OltsConfigsVlansDel(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    return ExcluirPorId(c, "OltsConfigsVlansDel", Erro, "Erro ao deletar configuração de Vlans do Servidor", "olts_configs_vlans", ID);
}

std::optional<TFDJSONDataSets> MikrotikListar(TMetodosFH& c, const std::string&, std::string& Erro) {
    return Listar(c, "MikrotikListar", Erro, "Erro ao listar Mikrotiks", "select * from Mikrotiks", {}, "mikrotiks", {"SENHA"});
}

bool MikrotikIncluir(TMetodosFH& c, const std::string&, const std::string& Nome, const std::string& Host, const std::string& Login,
                                 const std::string& Senha, int Porta, std::string& Erro, int& ID) {
    Erro.clear();
    ID = 0;
    return Protegido("MikrotikIncluir", &Erro, "Erro ao incluir Mikrotik", false, [&] {
        auto s = c.Banco().Obter();
        int novo = ProximoId(*s, "mikrotiks");
        Executar(*s, "insert into Mikrotiks (id, nome, host, porta_api, login, senha) values (:id, :nome, :host, :porta, :login, :senha)",
                 {novo, Nome, Host, Porta, Login, CifrarSenha(Senha)});
        s.Commit();
        if (novo <= 0) return false;
        ID = novo;
        return true;
    });
}

bool MikrotikEditar(TMetodosFH& c, const std::string&, int ID, const std::string& Nome, const std::string& Host,
                                const std::string& Login, const std::string& Senha, int Porta, std::string& Erro) {
    Erro.clear();
    return Protegido("MikrotikEditar", &Erro, "Erro ao editar Mikrotik", false, [&] {
        auto s = c.Banco().Obter();
        if (!Senha.empty())
            Executar(*s, "update Mikrotiks set nome = :nome, host = :host, porta_api = :porta, login = :login, senha = :senha where id = :id",
                     {Nome, Host, Porta, Login, CifrarSenha(Senha), ID});
        else  // an empty password keeps the stored one
            Executar(*s, "update Mikrotiks set nome = :nome, host = :host, porta_api = :porta, login = :login where id = :id",
                     {Nome, Host, Porta, Login, ID});
        s.Commit();
        return true;
    });
}

bool MikrotikExcluir(TMetodosFH& c, const std::string&, int ID, std::string& Erro) {
    return ExcluirPorId(c, "MikrotikExcluir", Erro, "Erro ao excluir Mikrotik", "mikrotiks", ID);
}

// The server's local time as "hh:mm:ss zzz".
std::string TesteSimples(TMetodosFH&) {
    auto agora = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(agora);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(agora.time_since_epoch()).count() % 1000;
    return Formatar("%02d:%02d:%02d %03d", tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
}

}  // namespace

void PublicarMetodosInventario(Registro& r) {
    const Acesso adm = Acesso::Administrador(), todos = Acesso::Autenticado();
    r.Adicionar(Publicar("Anm2kListar", Anm2kListar, {"Key", "Erro"}, todos));
    r.Adicionar(Publicar("Anm2kIncluir", Anm2kIncluir, {"Key", "Dados", "Erro", "ID"}, adm));
    r.Adicionar(Publicar("Anm2kEditar", Anm2kEditar, {"Key", "Dados", "Erro"}, adm));
    r.Adicionar(Publicar("Anm2kExcluir", Anm2kExcluir, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("OltsListar", OltsListar, {"Key", "Erro"}, todos));
    r.Adicionar(Publicar("OltsIncluir", OltsIncluir, {"Key", "Dados", "Erro", "ID"}, adm));
    r.Adicionar(Publicar("OltsEditar", OltsEditar, {"Key", "Dados", "Erro"}, adm));
    r.Adicionar(Publicar("OltsExcluir", OltsExcluir, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("OltsConfigsPadroes", OltsConfigsPadroes, {"Key", "idOLT", "Erro"}, todos));
    r.Adicionar(Publicar("OltsConfigsPadroesSalvar", OltsConfigsPadroesSalvar, {"Key", "Dados", "Erro", "ID"}, adm));
    r.Adicionar(Publicar("OltsConfigsOnusListar", OltsConfigsOnusListar, {"Key", "idOLT", "Erro"}, todos));
    r.Adicionar(Publicar("OltsConfigsOnusAddEdit", OltsConfigsOnusAddEdit, {"Key", "Dados", "Erro", "ID"}, adm));
    r.Adicionar(Publicar("OltsConfigsOnusDel", OltsConfigsOnusDel, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("OltsConfigsVlansListar", OltsConfigsVlansListar, {"Key", "idOLT", "Erro"}, todos));
    r.Adicionar(Publicar("OltsConfigsVlansAddEdit", OltsConfigsVlansAddEdit, {"Key", "Dados", "Erro", "ID"}, adm));
    r.Adicionar(Publicar("OltsConfigsVlansDel", OltsConfigsVlansDel, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("MikrotikListar", MikrotikListar, {"Key", "Erro"}, todos));
    r.Adicionar(Publicar("MikrotikIncluir", MikrotikIncluir, {"Key", "Nome", "Host", "Login", "Senha", "Porta", "Erro", "ID"}, adm));
    r.Adicionar(Publicar("MikrotikEditar", MikrotikEditar, {"Key", "ID", "Nome", "Host", "Login", "Senha", "Porta", "Erro"}, adm));
    r.Adicionar(Publicar("MikrotikExcluir", MikrotikExcluir, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("TesteSimples", TesteSimples, {}, Acesso::Livre(), /*imediato=*/true));
}

}  // namespace orvalis
