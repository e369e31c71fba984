// Alarm methods: current alarms of a management server, current or historic alarms of one ONU,
// and the alarm-type dictionary (vendor name, Portuguese name, which of the two to show).
#include "common/texto.hpp"
#include "sql/sistema.hpp"
#include "sql/anm2000.hpp"
#include "sql/unm2000.hpp"
#include "dominio/registros.hpp"
#include "servidor/methods/xnm/acesso_xnm.hpp"
#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"
#include "servidor/methods/xnm/sessao_xnm.hpp"

#include <soci/soci.h>

namespace orvalis {

namespace {

// Answers alarm queries from two kinds of management database in one common shape, and keeps the
// dictionary that names the alarm codes. ListarAlarmes and AlarmesONUs connect to the management
// database through ConectaBancoXNM, pick the SQL form for its type, and use short sessions of the
// main database for visibility, grants and names. The other three methods work on the main
// database alone. PublicarMetodosAlarmes registers them all and sets who may call each.
constexpr size_t kMaxSerial = 255;

// UNM2000 stores levels 0 to 3; the common scale is the ANM2000 grade. 0 asks for every level.
int NivelUnm(int nivel) {
    // The two scales run in opposite directions: 50 becomes 3 and 70 becomes 0. Since 0 is a real
    // level in UNM2000, "every level" has to become -1. Values outside the table pass unchanged.
    switch (nivel) {
        case 0: return -1;
        case 50: return 3;
        case 55: return 2;
        case 60: return 1;
        case 70: return 0;
        default: return nivel;
    }
}

// Lists a server's alarms at one level, or at all of them, then drops the rows of OLTs the caller
// may not see. The filter works on the fetched table because the alarms and the grants are in
// different databases.
std::optional<TFDJSONDataSets> ListarAlarmes(TMetodosFH& c, const std::string&, int idANM2K, int Nivel, std::string& Erro) {
    Erro.clear();
    using Resultado = std::optional<TFDJSONDataSets>;
    return NoBancoXNM(c, "ListarAlarmes", Erro, "Erro ao listar alarmes do servidor", Resultado(), [&]() -> Resultado {
        if (!ConectaBancoXNM(c, idANM2K, Erro)) return std::nullopt;
        const bool mysql = c.Xnm().Tipo() == TipoBancoXNM::MySQL;
        if (mysql) Nivel = NivelUnm(Nivel);
        const bool todos = mysql ? Nivel == -1 : Nivel == 0;
        // One statement serves both cases by swapping the operator. On MySQL, Nivel 0 gives "<>"
        // and -1, which holds for levels 0 to 3, while Nivel 60 gives "=" and 1.
        MacrosSql macros{{"idAnm2000", MacroSql::Numero(idANM2K)},
                         {"operador", todos ? LiteralSql("<>") : LiteralSql("=")},
                         {"nivel", MacroSql::Numero(Nivel)}};
        // Both SQL forms are brought to the same column types, so the client gets one layout
        // whichever database answered.
        Tabela t = ComTipos(
            Consultar(c.Xnm().Sessao(),
                      MontarSql(DuasFormas(sql::anm2000::alarmes_servidor, sql::unm2000::alarmes_servidor), c.Xnm().Tipo(), macros), {},
                      "tblAlarmesServidor"),
            {{"idservidor", TipoCampo::Inteiro}, {"tipo_servidor", TipoCampo::Texto}, {"idOLT", TipoCampo::Inteiro64},
             {"begintime", TipoCampo::DataHora}, {"alarmgrade", TipoCampo::Inteiro}, {"alarminfo", TipoCampo::Texto},
             {"alarmtype", TipoCampo::Inteiro}});
        // No value means no filtering at all; an empty set is different and removes every row.
        std::optional<std::set<long long>> visiveis;
        {
            // The inner block gives the main database session back before the rows are filtered.
            auto s = c.Banco().Obter();
            visiveis = OltsVisiveis(*s, c.Chamada().identidade, idANM2K);
        }
        if (visiveis) {
            const size_t coluna = t.PosicaoColuna("idOLT");
            t = t.Filtrar([&](const Tabela& x, size_t l) {
                const Valor& v = x.Obter(l, coluna);
                auto id = ConverterValor(v, TipoCampo::Inteiro64);
                // A row whose idOLT does not convert to a 64-bit integer is left out, not shown.
                return id && std::holds_alternative<int64_t>(*id) && visiveis->count(std::get<int64_t>(*id));
            });
        }
        return TFDJSONDataSets(std::move(t));
    });
}

// Starts from a grant (uoID), finds its server and type, reads the ONU's alarms there and adds the
// names from the dictionary in the main database. The rows are built by hand, so both server types
// return the same columns.
std::optional<TFDJSONDataSets> AlarmesONUs(TMetodosFH& c, const std::string&, int uoID, int Tipo, const std::string& Serial,
                                                      std::string& Erro) {
    Erro.clear();
    using Resultado = std::optional<TFDJSONDataSets>;
    return NoBancoXNM(c, "AlarmesONUs", Erro, "Erro ao listar Alarmes das Onus", Resultado(), [&]() -> Resultado {
        int idServidor = 0;
        std::string tipo;
        {
            auto s = c.Banco().Obter();
            Tabela t = Consultar(*s, std::string(sql::sistema::alarmes::servidor_da_concessao), {uoID});
            // Without a matching grant idServidor stays 0, and the type lookup and the connection
            // below are tried with that.
            if (!t.Vazia()) idServidor = int(t.Inteiro(0, "ID_SERVIDOR"));
            tipo = getTipoServidor(*s, idServidor);
        }
        // Checked before ConectaBancoXNM, so this refusal opens no connection to the management
        // server.
        if (tipo == "UNM" && Tipo == 1) {
            Erro = "Alarmes históricos não disponíveis para UNM2000 ainda, talvez na próxima versão do sistema! :(";
            return std::nullopt;
        }
        if (!ConectaBancoXNM(c, idServidor, Erro)) return std::nullopt;
        MacrosSql macros;
        // A table name cannot be a bound parameter, so it goes in as a macro, chosen from two
        // literals and never from caller text. For ANM, Tipo 0 reads the current alarms and any
        // other value the history.
        if (tipo == "ANM") macros["tabela"] = Tipo == 0 ? LiteralSql("ancurrentalarm") : LiteralSql("analarmhis");
        Tabela alarmes;
        // A longer serial, say 256 characters, skips the query: alarmes stays empty and the caller
        // gets a data set with columns but no rows, and no error.
        if (Serial.size() <= kMaxSerial)
            alarmes = Consultar(c.Xnm().Sessao(),
                                MontarSql(DuasFormas(sql::anm2000::alarmes_onu, sql::unm2000::alarmes_onu), c.Xnm().Tipo(), macros),
                                {Serial});
        Tabela dicionario;
        {
            auto s = c.Banco().Obter();
            // Read once for the server's type and searched in memory below, instead of one query
            // per alarm.
            dicionario = Consultar(*s, std::string(sql::sistema::alarmes::dicionario_alarmes), {tipo});
        }
        Tabela saida("tblAlarmesOnuOut");
        saida.AdicionarColuna("tipo_servidor", TipoCampo::Texto, 3);
        saida.AdicionarColuna("Codigo", TipoCampo::Inteiro);
        saida.AdicionarColuna("AlarmeNivel", TipoCampo::Inteiro);
        saida.AdicionarColuna("DataInicio", TipoCampo::DataHora);
        saida.AdicionarColuna("DataFim", TipoCampo::DataHora);
        saida.AdicionarColuna("TipoEN", TipoCampo::Texto, 60);
        saida.AdicionarColuna("TipoPT", TipoCampo::Texto, 60);
        for (size_t l = 0; l < alarmes.Linhas(); ++l) {
            const size_t n = saida.Adicionar();
            saida.Definir(n, "Codigo", alarmes.Obter(l, "codigo"));
            saida.Definir(n, "tipo_servidor", alarmes.Obter(l, "tipo_servidor"));
            saida.Definir(n, "AlarmeNivel", alarmes.Obter(l, "nivel"));
            saida.Definir(n, "DataInicio", alarmes.Obter(l, "dtInicio"));
            // a missing end time is the zero date-time
            saida.Definir(n, "DataFim", alarmes.Nulo(l, "dtFim") ? Valor(DataHora{}) : alarmes.Obter(l, "dtFim"));
            // Codes are compared as text, so the two databases need not store them in the same
            // numeric type.
            const std::string codigo = alarmes.Texto(l, "codigo");
            saida.Definir(n, "TipoEN", std::string());  // empty when the dictionary lacks the code
            saida.Definir(n, "TipoPT", std::string());
            for (size_t d = 0; d < dicionario.Linhas(); ++d) {
                if (dicionario.Texto(d, "CODIGO_ALARME") != codigo) continue;
                saida.Definir(n, "TipoEN", dicionario.Obter(d, "TIPO_ORIGINAL"));
                saida.Definir(n, "TipoPT", dicionario.Obter(d, "TIPO_TRADUZIDO"));
                // The first entry with the code wins; later duplicates are ignored.
                break;
            }
        }
        // Sorting comes last because n, used to fill each row, is its position before the sort.
        saida.Ordenar("DataInicio");
        return TFDJSONDataSets(std::move(saida));
    });
}

// Builds the statement from optional filters: an empty TipoServidor or a CodigoAlarme of 0 leaves
// that filter out. With "ANM" and 0, only the first condition and one parameter are added.
std::optional<TFDJSONDataSets> AlarmesTipos(TMetodosFH& c, const std::string&, const std::string& TipoServidor, int CodigoAlarme,
                                                       std::string& Erro) {
    // The stored statement must already have a WHERE clause, since the pieces added below start
    // with "and".
    std::string sql(Aparar(sql::sistema::alarmes::alarmes_tipos));
    ParametrosSql p;
    if (!TipoServidor.empty()) {
        // cast: a text longer than the column must find nothing, not fail the comparison
        sql += "\nand tipo_servidor = cast(:TipoServidor as varchar(255))";
        // Parameters are pushed in the order their placeholders are appended; a new filter must
        // keep the two in step.
        p.push_back(TipoServidor);
    }
    if (CodigoAlarme != 0) {
        sql += "\nand codigo_alarme = :CodigoAlarme";
        p.push_back(CodigoAlarme);
    }
    return Listar(c, "AlarmesTipos", Erro, "Erro ao listar os tipos de Alarmes", sql, p, "alarmes");
}

std::optional<TFDJSONDataSets> AlarmesTiposListaPesquisa(TMetodosFH& c, const std::string&, std::string& Erro) {
    return Listar(c, "AlarmesTiposListaPesquisa", Erro, "Erro ao listar tipos de Alarmes", std::string(sql::sistema::alarmes::alarmes_lista_pesquisa),
                  {}, "alarmes");
}

// Finds the dictionary row by alarm code and server type, not by an ID in the received record. It
// answers true even when no row, or more than one, matches, and nothing is written then.
bool AlarmesEditarRegistro(TMetodosFH& c, const std::string&, const TFDJSONDataSets& tblAlarme, std::string& Erro) {
    Erro.clear();
    return Protegido("AlarmesEditarRegistro", &Erro, "Erro ao editar Registro de Alarme", false, [&] {
        const Tabela& r = RegistroRecebido(tblAlarme);
        auto tipo = r.IndiceColuna("TIPO_SERVIDOR");
        auto s = c.Banco().Obter();
        // A record without a TIPO_SERVIDOR column is still looked up, with an empty Valor in its
        // place.
        Tabela atual = Consultar(*s, std::string(sql::sistema::alarmes::alarme_por_codigo),
                                 {InteiroDoRegistro(r, "CODIGO_ALARME"), tipo ? r.Obter(0, *tipo) : Valor{}});
        // Only an unambiguous match is changed; the row keeps its own ID.
        if (atual.Linhas() == 1) {
            // The ID comes from the row just read, so one sent by the client does not choose what
            // is overwritten.
            GravarRegistro(*s, "alarmes", r, int(atual.Inteiro(0, "ID")));
            s.Commit();
        }
        return true;
    });
}

}  // namespace

// The parameter named in an access rule, such as "uoID", must be spelled as in that method's name
// list. Reading the dictionary needs only a valid login; editing it needs an administrator.
void PublicarMetodosAlarmes(Registro& r) {
    const Acesso todos = Acesso::Autenticado();
    // The two that read a management database run on that kind's pool.
    r.AdicionarBancoXNM(Publicar("ListarAlarmes", ListarAlarmes, {"Key", "idANM2K", "Nivel", "Erro"}, AcessoAoServidor("idANM2K")));
    r.AdicionarBancoXNM(Publicar("AlarmesONUs", AlarmesONUs, {"Key", "uoID", "Tipo", "Serial", "Erro"},
                                 Acesso::DonoDaConcessao("uoID")));
    r.Adicionar(Publicar("AlarmesTipos", AlarmesTipos, {"Key", "TipoServidor", "CodigoAlarme", "Erro"}, todos));
    r.Adicionar(Publicar("AlarmesTiposListaPesquisa", AlarmesTiposListaPesquisa, {"Key", "Erro"}, todos));
    r.Adicionar(Publicar("AlarmesEditarRegistro", AlarmesEditarRegistro, {"Key", "tblAlarme", "Erro"},
                         Acesso::Administrador()));
}

}  // namespace orvalis
