/*
 * Answers what depends on Firebird itself: where a database lies, whether it exists, the next key
 * of a table and what the system catalogue says. BancoExiste splits its path with
 * DividirEnderecoBanco, then looks on disk or attaches through the plain client API, so it needs
 * no session. The other functions query through a session their caller has opened, and check or
 * convert what goes into the SQL and what comes back. No result is kept between calls.
 */
#include "common/firebird.hpp"

#include "common/banco.hpp"
#include "common/texto.hpp"
#include "sql/sistema.hpp"

#include <ibase.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace orvalis {

// Whatever does not fit host:file or host/port:file comes back whole as a local file.
// "srv/3050:/d/a.fdb" splits at the colon after the port into "srv/3050" and "/d/a.fdb";
// "dados/a.fdb" has no colon and stays local.
EnderecoBanco DividirEnderecoBanco(const std::string& caminho) {
    // A local path starts with '/' (or is relative, with no ':' before its first '/'); a
    // server's name ends at the ':' that follows the host (and the port after a '/').
    if (caminho.empty() || caminho[0] == '/') return {{}, caminho};
    size_t fimHost = 0;
    // An IPv6 host holds colons of its own, so the search for the separator starts after its ']'.
    if (caminho[0] == '[') {
        fimHost = caminho.find(']');
        if (fimHost == std::string::npos) return {{}, caminho};
        ++fimHost;
    } else {
        fimHost = caminho.find_first_of("/:");
        if (fimHost == std::string::npos || fimHost == 0) return {{}, caminho};
    }
    size_t doisPontos = fimHost;
    if (doisPontos < caminho.size() && caminho[doisPontos] == '/') {
        doisPontos = caminho.find(':', fimHost + 1);
        if (doisPontos == std::string::npos || doisPontos == fimHost + 1) return {{}, caminho};
        // the port (a number or a service name) holds no '/'
        if (caminho.find('/', fimHost + 1) < doisPontos) return {{}, caminho};
    }
    // Nothing after the colon also makes the path local: a remote address has a non-empty file.
    if (doisPontos >= caminho.size() || caminho[doisPontos] != ':' || doisPontos + 1 >= caminho.size())
        return {{}, caminho};
    return {caminho.substr(0, doisPontos), caminho.substr(doisPontos + 1)};
}

bool BancoExiste(const std::string& caminho, const std::string& usuario, const std::string& senha) {
    const EnderecoBanco endereco = DividirEnderecoBanco(caminho);
    if (!endereco.Remoto()) {
        std::error_code ec;
        return std::filesystem::exists(caminho, ec);
    }
    // The parameter block is a version byte, then for each item its code, one length byte and the
    // bytes themselves; the single length byte is why 255 is the limit.
    std::string dpb{static_cast<char>(isc_dpb_version1)};
    if (usuario.size() > 255 || senha.size() > 255) throw std::runtime_error("usuário ou senha longos demais");
    for (auto [item, valor] : {std::pair{isc_dpb_user_name, &usuario}, std::pair{isc_dpb_password, &senha}}) {
        dpb += static_cast<char>(item);
        dpb += static_cast<char>(valor->size());
        dpb += *valor;
    }
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    const std::string nome = endereco.Banco();
    // A zero result means attached, and the handle is released at once. The name length 0 tells
    // the client that the name ends at its NUL.
    if (!isc_attach_database(status, 0, nome.c_str(), &db, static_cast<short>(dpb.size()), dpb.data())) {
        isc_detach_database(status, &db);
        return true;
    }
    // A missing file is an I/O error on "open" with the system's ENOENT, which a server sends
    // already turned into its text.
    bool erroAbrir = false, semArquivo = false;
    // The status vector is walked cluster by cluster: a tag and its value, or a tag, a length and
    // a pointer for isc_arg_cstring. A wrong step would take a value for a tag.
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        if (p[0] == isc_arg_gds && p[1] == isc_io_open_err) erroAbrir = true;
        if (p[0] == isc_arg_unix && p[1] == ENOENT) semArquivo = true;
        if (p[0] == isc_arg_interpreted && p[1] &&
            std::string_view(reinterpret_cast<const char*>(p[1])) == "No such file or directory")
            semArquivo = true;
        p += (p[0] == isc_arg_cstring) ? 3 : 2;
    }
    // Both signs are needed: an open error with another cause, such as a refused permission,
    // raises below.
    if (erroAbrir && semArquivo) return false;
    std::string mensagem;
    char linha[1024];
    const ISC_STATUS* p = status;
    while (fb_interpret(linha, sizeof linha, &p) > 0) mensagem += (mensagem.empty() ? "" : "\n") + std::string(linha);
    throw std::runtime_error(mensagem.empty() ? "erro desconhecido do Firebird" : mensagem);
}

int32_t ProximoId(soci::session& sessao, std::string_view tabela) {
    // a sequence name is an identifier, not a value: only letters, digits and '_' reach the SQL
    for (char c : tabela)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) throw std::invalid_argument("tabela inválida");
    // "cliente" reads GEN_CLIENTE_ID. A sequence is outside transaction control, so a rollback
    // does not give the key back and gaps are normal.
    Valor v = ValorUnico(sessao, "select next value for GEN_" + Maiusculas(tabela) + "_ID from rdb$database");
    auto c = ConverterValor(v, TipoCampo::Inteiro);
    if (!c || !std::holds_alternative<int32_t>(*c)) throw std::runtime_error("sequência sem valor: " + std::string(tabela));
    return std::get<int32_t>(*c);
}

std::vector<ColunaCatalogo> ColunasDoCatalogo(soci::session& sessao, std::string_view tabela) {
    Tabela t = Consultar(sessao, sql::sistema::firebird::colunas_da_tabela, {Maiusculas(tabela)});
    std::vector<ColunaCatalogo> colunas;
    for (size_t l = 0; l < t.Linhas(); ++l) {
        TipoCampo tipo;
        // A code not listed here is treated as text.
        switch (t.Inteiro(l, "TIPO")) {
            case 7: case 8: tipo = TipoCampo::Inteiro; break;
            case 16: tipo = TipoCampo::Inteiro64; break;
            case 10: case 11: case 27: tipo = TipoCampo::Real; break;
            case 23: tipo = TipoCampo::Booleano; break;
            case 12: case 13: case 35: tipo = TipoCampo::DataHora; break;
            default: tipo = TipoCampo::Texto; break;
        }
        colunas.push_back({t.Texto(l, "NOME"), tipo, int(t.Inteiro(l, "TAMANHO"))});
    }
    return colunas;
}

// The kind must match a catalogue entry exactly, so "table" in lower case gives nothing. The name
// is passed on as it came, while ColunasDoCatalogo puts its table name in upper case.
std::optional<bool> ObjetoExiste(soci::session& sessao, std::string_view tipo, const std::string& nome) {
    namespace fb = sql::sistema::firebird;
    static const std::pair<std::string_view, const std::string*> kCatalogo[] = {
        {"TRIGGER", &fb::trigger_existe},     {"SEQUENCE", &fb::sequencia_existe}, {"GENERATOR", &fb::sequencia_existe},
        {"TABLE", &fb::relacao_existe},       {"VIEW", &fb::relacao_existe},       {"INDEX", &fb::indice_existe},
        {"PROCEDURE", &fb::procedure_existe}, {"EXCEPTION", &fb::excecao_existe},
    };
    for (auto& [t, consulta] : kCatalogo) {
        if (t != tipo) continue;
        Tabela r = Consultar(sessao, *consulta, {nome});
        // The answer is read from the first column under whatever name the query gives it.
        return r.Inteiro(0, r.Colunas()[0].nome) != 0;
    }
    return std::nullopt;
}

}  // namespace orvalis
