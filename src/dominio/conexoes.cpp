/*
 * Turns rows of the system database into the connection records of the TL1, RouterOS and CLI
 * drivers. The functions that return an optional read one row, note the device as the call's
 * destination and unscramble the password. The Conecta functions wrap them: they move the record
 * into the caller's session object, set its code page and, for TL1 and RouterOS, go on to contact
 * the device. The database lease is already returned by the time a device is contacted.
 */
#include "dominio/conexoes.hpp"

#include "common/cifra.hpp"
#include "common/log.hpp"
#include "common/protegido.hpp"
#include "drivers/comum/chamada_externa.hpp"
#include "sql/sistema.hpp"

namespace orvalis {

namespace {
// The rows of a statement keyed by one ID, on a lease given back at once: the device call that
// follows may take long and must not hold a database connection.
Tabela LerPorId(PoolBanco& banco, const std::string& sql, int id) {
    auto s = banco.ObterLeitura();
    return Consultar(*s, sql, {id});
}
}  // namespace

std::optional<tl1::TDadosConexaoTL1> ConexaoTL1DaConcessao(PoolBanco& banco, int uoID) {
    Tabela t = LerPorId(banco, sql::sistema::conexoes::tl1_da_concessao, uoID);
    if (t.Vazia()) return std::nullopt;
    // The destination is noted under the OLT's ID from the row, not the grant's, so different
    // grants on one OLT name the same device.
    NotarDestino("tl1", int(t.Inteiro(0, "ID_OLT")));
    // The values are matched to the record's fields by position, so this order must follow the
    // struct's.
    return tl1::TDadosConexaoTL1{t.Texto(0, "HOST"), int(t.Inteiro(0, "PORTA")), t.Texto(0, "LOGIN"),
                                 DecifrarSenha(t.Texto(0, "SENHA")), t.Texto(0, "OLT")};
}

std::optional<routeros::TDadosConexao> ConexaoDoMikrotik(PoolBanco& banco, int id) {
    Tabela t = LerPorId(banco, sql::sistema::conexoes::mikrotik, id);
    if (t.Vazia()) return std::nullopt;
    NotarDestino("roteador", id);
    return routeros::TDadosConexao{t.Texto(0, "HOST"), int(t.Inteiro(0, "PORTA_API")), t.Texto(0, "LOGIN"),
                                   DecifrarSenha(t.Texto(0, "SENHA")), t.Texto(0, "NOME"), ""};
}

namespace {
// Reads row 0 without checking, so callers must rule out an empty table first. Both CLI statements
// have to give these same column names. The login password and the second one (TELNET_SENHA_EN)
// are each stored scrambled.
cli::TDadosConexao DadosCLI(const Tabela& olt) {
    return {olt.Texto(0, "ANM2K_OLT_IP2"), int(olt.Inteiro(0, "TELNET_PORTA")), olt.Texto(0, "TELNET_LOGIN"),
            DecifrarSenha(olt.Texto(0, "TELNET_SENHA")), DecifrarSenha(olt.Texto(0, "TELNET_SENHA_EN"))};
}
}  // namespace

std::optional<cli::TDadosConexao> ConexaoCLIDaConcessao(PoolBanco& banco, int uoID) {
    Tabela t = LerPorId(banco, sql::sistema::conexoes::cli_da_concessao, uoID);
    if (t.Vazia()) return std::nullopt;
    // This statement gives the OLT's ID as ID, so the destination matches the one ConexaoCLIDaOlt
    // notes for the same OLT.
    NotarDestino("cli", int(t.Inteiro(0, "ID")));
    return DadosCLI(t);
}

std::optional<cli::TDadosConexao> ConexaoCLIDaOlt(PoolBanco& banco, int idOlt) {
    Tabela t = LerPorId(banco, sql::sistema::conexoes::cli_da_olt, idOlt);
    if (t.Vazia()) return std::nullopt;
    NotarDestino("cli", idOlt);
    return DadosCLI(t);
}

// If the lookup throws, Protegido answers false with the fixed text; an unknown grant sets its own
// text and leaves CLI as it was.
bool ConectaCLI(PoolBanco& banco, const CodePage& codePage, int uoID, cli::TCLI& CLI, std::string& Erro) {
    return Protegido("ConectaCLI", &Erro, "Erro ao conectar CLI OLT", false, [&] {
        auto dados = ConexaoCLIDaConcessao(banco, uoID);
        if (!dados) {
            Erro = "OLT não localizadao!";
            return false;
        }
        CLI.DadosConexao = std::move(*dados);
        CLI.DefinirCodePage(codePage);
        return true;
    });
}

bool ConectaTL1(PoolBanco& banco, const CodePage& codePage, int uoID, tl1::TTL1& TL1, std::string& Erro) {
    ConferirSemLeaseBanco();  // the device call below may block; no connection may wait with it
    return Protegido("ConectaTL1", &Erro, "Erro ao conectar TL1", false, [&] {
        auto dados = ConexaoTL1DaConcessao(banco, uoID);
        if (!dados) {
            Erro = "Servidor não localizado!";
            return false;
        }
        TL1.DadosConexao = std::move(*dados);
        TL1.DefinirCodePage(codePage);
        // The driver writes its own error into Erro, and its result becomes the answer.
        return TL1.TestaConexao(Erro);
    });
}

bool ConectaMikrotik(PoolBanco& banco, const CodePage& codePage, int id, routeros::TMikrotikAPI& API, std::string& Erro) {
    // As in ConectaTL1, the caller must hold no lease here: Conectar may wait on the router, and a
    // held connection would wait with it.
    ConferirSemLeaseBanco();
    return Protegido("ConectaMikrotik", &Erro, "Erro ao conectar como Mikrotik", false, [&] {
        auto dados = ConexaoDoMikrotik(banco, id);
        if (!dados) {
            Erro = "Mikrotik não localizado!";
            return false;
        }
        API.DadosConexao = std::move(*dados);
        API.API->DefinirCodePage(codePage);
        bool ok = API.Conectar();
        // Success clears Erro, so a text left there by an earlier call is not taken for this
        // one's.
        Erro = ok ? std::string() : API.LastError();
        return ok;
    });
}

}  // namespace orvalis
