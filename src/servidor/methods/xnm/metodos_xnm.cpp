// Vendor management databases: connection tests, the OLTs a management server knows, the ONU
// list and two small lookups.
#include "common/cifra.hpp"
#include "common/texto.hpp"
#include "consultas_sql.hpp"
#include "servidor/methods/xnm/acesso_xnm.hpp"
#include "servidor/methods/xnm/conexao_xnm.hpp"
#include "servidor/methods/xnm/lista_onus.hpp"
#include "servidor/rpc/metodos_fh.hpp"
#include "servidor/rpc/registro.hpp"

#include <soci/soci.h>

namespace orvalis {

namespace {

constexpr size_t kMaxIdsOlts = 4000;
constexpr size_t kMaxTexto = 255;

}  // namespace

bool TMetodosFH::ConectaBancoXNM(int idServidor, std::string& Erro) {
    auto s = Banco().Obter();
    return xnm_.Conectar(*s, container_.Config().informixOdbc, idServidor, Erro);
}

std::optional<TFDJSONDataSets> TMetodosFH::Anm2kListarOlts(const std::string&, std::string& Erro, int ID) {
    Erro.clear();
    using Resultado = std::optional<TFDJSONDataSets>;
    return NoBancoXNM("Anm2kListarOlts", Erro, "Erro ao listar OLTs do Servidor", Resultado(), [&]() -> Resultado {
        if (!ConectaBancoXNM(ID, Erro)) return std::nullopt;
        const std::string sql = MontarSql(DuasFormas(sql::anm2000::olts, sql::unm2000::olts), xnm_.Tipo());
        try {
            Tabela t = ComTipos(Consultar(xnm_.Sessao(), sql, {}, "tblAnm2kListarOlts"),
                                {{"systemid", TipoCampo::Inteiro64}});
            return TFDJSONDataSets(std::move(t));
        } catch (const soci::soci_error& e) {
            Erro = e.get_error_message();
            xnm_.Fechar();
            return std::nullopt;
        }
    });
}

std::optional<TFDJSONDataSets> TMetodosFH::ListarONUs2(const std::string&, int idServidor, const std::string& IDsOLTs, int Slot,
                                                      int Pon, std::string& Erro) {
    Erro.clear();
    using Resultado = std::optional<TFDJSONDataSets>;
    const auto olts = IDsOLTs.size() <= kMaxIdsOlts ? LerIdsOlts(IDsOLTs) : std::nullopt;
    if (!olts) {
        Erro = "IDsOLTs inválido: informe números separados por vírgula";
        return std::nullopt;
    }
    return NoBancoXNM("ListarONUs2", Erro, "Erro ao listar ONUs", Resultado(), [&]() -> Resultado {
        std::string tipo;
        std::optional<std::set<long long>> visiveis;
        {
            auto s = Banco().Obter();
            tipo = getTipoServidor(*s, idServidor);
            visiveis = OltsVisiveis(*s, Chamada().identidade, idServidor);
        }
        if (!ConectaBancoXNM(idServidor, Erro)) return std::nullopt;
        // The condition follows the named server's kind; the connection picks the body.
        const auto tipoServidor = TipoDoServidor(tipo).value_or(xnm_.Tipo());
        MacrosSql macros{{"condicoes", CondicaoOnus(tipoServidor, *olts, visiveis, Slot, Pon)}};
        ListaOnusMemoria lista;
        lista.Onus(xnm_.Sessao(), MontarSql(DuasFormas(sql::anm2000::onus, sql::unm2000::onus), xnm_.Tipo(), macros));
        lista.Alarmes(xnm_.Sessao(), MontarSql(DuasFormas(sql::anm2000::alarmes_atuais, sql::unm2000::alarmes_atuais), xnm_.Tipo()));
        {
            auto s = Banco().Obter();
            lista.TiposAlarmes(*s, std::string(sql::sistema::tipos_alarmes), tipo);
            lista.TiposPlacas(*s, std::string(sql::sistema::tipos_placas), tipo);
            lista.Snmp(*s, std::string(sql::sistema::onus_snmp));
        }
        return TFDJSONDataSets(lista.Juntar());
    });
}

int TMetodosFH::getNumeroONU(const std::string&, int idServidor, const std::string& Serial, std::string& Erro) {
    Erro.clear();
    return NoBancoXNM("getNumeroONU", Erro, "Erro ao pegar o número da ONU", 0, [&]() -> int {
        if (!ConectaBancoXNM(idServidor, Erro)) return 0;
        std::string tipo;
        {
            auto s = Banco().Obter();
            tipo = getTipoServidor(*s, idServidor);
        }
        Tabela t;
        if (Serial.size() <= kMaxTexto)
            t = Consultar(xnm_.Sessao(), std::string(tipo == "ANM" ? sql::anm2000::numero_onu : sql::unm2000::numero_onu), {Serial});
        if (t.Vazia()) {
            Erro = "Registro não localizado!";
            return 0;
        }
        return int(t.Inteiro(0, "numero"));
    });
}

namespace {

// The connection tests build a connection of their own and never touch the session's.
bool TestarInformix(const std::string& modelo, const std::string& Server, const std::string& Login,
                    const std::string& SenhaCifrada, std::string& Erro) {
    return TestarConexao("odbc", ConexaoInformix(modelo, Server, Login, DecifrarSenha(SenhaCifrada)), Erro);
}

bool TestarUnm(const std::string& Host, int Porta, const std::string& Login, const std::string& Senha, std::string& Erro) {
    return TestarConexao("mysql", ConexaoMySQL(Host, Porta, Login, Senha), Erro);
}

}  // namespace

Tabela TMetodosFH::ServidorXNM(int ID) {
    auto s = Banco().Obter();
    return Consultar(*s, std::string(sql::sistema::servidor_xnm), {ID});
}

bool TMetodosFH::InformixTeste(const std::string&, const std::string&, const std::string& Login, const std::string& Senha,
                               const std::string& Server, std::string& Erro) {
    Erro.clear();
    // The password comes scrambled, as stored; Host is not used by Informix.
    return Protegido("InformixTeste", &Erro, "Erro ao testar Informix", false,
                     [&] { return TestarInformix(container_.Config().informixOdbc, Server, Login, Senha, Erro); });
}

bool TMetodosFH::InformixTesteByID(const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("InformixTesteByID", &Erro, "Erro ao testar Informix by ID", false, [&] {
        Tabela s = ServidorXNM(ID);
        if (s.Vazia()) {
            Erro = "Registro não localizado!";
            return false;
        }
        return TestarInformix(container_.Config().informixOdbc, s.Texto(0, "INFORMIX_SERVER"), s.Texto(0, "INFORMIX_LOGIN"),
                              s.Texto(0, "INFORMIX_SENHA"), Erro);
    });
}

bool TMetodosFH::Unm2000Teste(const std::string&, const std::string& Host, int Porta, const std::string& Login,
                              const std::string& Senha, std::string& Erro) {
    Erro.clear();
    return Protegido("Unm2000Teste", &Erro, "Erro ao testar UNM2000", false, [&] { return TestarUnm(Host, Porta, Login, Senha, Erro); });
}

bool TMetodosFH::Unm2000TesteByID(const std::string&, int ID, std::string& Erro) {
    Erro.clear();
    return Protegido("Unm2000TesteByID", &Erro, "Erro ao testar UNM2000 by ID", false, [&] {
        Tabela s = ServidorXNM(ID);
        if (s.Vazia()) {
            Erro = "Registro não localizado!";
            return false;
        }
        return TestarUnm(s.Texto(0, "UNM_HOST"), int(s.Inteiro(0, "UNM_PORTA")), s.Texto(0, "UNM_LOGIN"),
                         DecifrarSenha(s.Texto(0, "UNM_SENHA")), Erro);
    });
}

bool TMetodosFH::OltsDetalhes(const std::string&, int IdUOLT, int& Codigo, std::string& IP, std::string& Nome,
                              std::string& Modelo) {
    Codigo = 0, IP.clear(), Nome.clear(), Modelo.clear();
    return Protegido("OltsDetalhes", nullptr, "", false, [&] {
        auto s = Banco().Obter();
        Tabela t = Consultar(*s, std::string(sql::sistema::olts_detalhes), {IdUOLT});
        if (t.Vazia()) return false;
        Codigo = int(t.Inteiro(0, "CODIGO"));
        IP = t.Texto(0, "IP");
        Nome = t.Texto(0, "NOME_REMOTO");
        Modelo = t.Texto(0, "MODELO");
        return true;
    });
}

std::string TMetodosFH::TotalOnus(int) { return {}; }
std::string TMetodosFH::LogServidor(int) { return {}; }

void PublicarMetodosXNM(Registro& r) {
    const Acesso adm = Acesso::Administrador();
    // Methods that name a management server: administrators, or a key holding a grant on one of
    // its OLTs.
    const Acesso doServidor = AcessoAoServidor("ID"), doServidorOnus = AcessoAoServidor("idServidor");
    r.Adicionar(Publicar("Anm2kListarOlts", &TMetodosFH::Anm2kListarOlts, {"Key", "Erro", "ID"}, doServidor));
    r.Adicionar(Publicar("ListarONUs2", &TMetodosFH::ListarONUs2, {"Key", "idServidor", "IDsOLTs", "Slot", "Pon", "Erro"}, doServidorOnus));
    r.Adicionar(Publicar("getNumeroONU", &TMetodosFH::getNumeroONU, {"Key", "idServidor", "Serial", "Erro"}, doServidorOnus));
    r.Adicionar(Publicar("InformixTeste", &TMetodosFH::InformixTeste, {"Key", "Host", "Login", "Senha", "Server", "Erro"}, adm));
    r.Adicionar(Publicar("InformixTesteByID", &TMetodosFH::InformixTesteByID, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("Unm2000Teste", &TMetodosFH::Unm2000Teste, {"Key", "Host", "Porta", "Login", "Senha", "Erro"}, adm));
    r.Adicionar(Publicar("Unm2000TesteByID", &TMetodosFH::Unm2000TesteByID, {"Key", "ID", "Erro"}, adm));
    r.Adicionar(Publicar("OltsDetalhes", &TMetodosFH::OltsDetalhes, {"Key", "IdUOLT", "Codigo", "IP", "Nome", "Modelo"},
                         Acesso::DonoDaConcessao("IdUOLT")));
    r.Adicionar(Publicar("TotalOnus", &TMetodosFH::TotalOnus, {"idServidor"}, Acesso::Autenticado()));
    r.Adicionar(Publicar("LogServidor", &TMetodosFH::LogServidor, {"idANM2K"}, Acesso::Autenticado()));
}

}  // namespace orvalis
