#pragma once
// The parameter file configs/parametros.ini: an INI file shared by the services, each reading
// its own sections. Section and key names are matched without regard to case.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace orvalis {

class Parametros {
public:
    explicit Parametros(std::filesystem::path caminho) : caminho_(std::move(caminho)) {}

    const std::filesystem::path& Caminho() const { return caminho_; }
    bool Existe() const;
    // Writes a new file holding only the given key; raises std::runtime_error on failure.
    void Criar(std::string_view secao, std::string_view chave, std::string_view valor) const;
    // Reads the whole file; raises std::runtime_error when it cannot be read or parsed.
    void Carregar();
    std::string Ler(std::string_view secao, std::string_view chave, std::string_view padrao) const;
    // The key's value as an integer, or `padrao` when the key is missing or not a number.
    long long LerInteiro(std::string_view secao, std::string_view chave, long long padrao) const;

private:
    std::filesystem::path caminho_;
    std::map<std::string, std::string> valores_;  // "secao\nchave" in lower case -> value
};

// Every setting of the installation, with its default. The names are the ones documented in
// the README and in packaging/parametros.ini.
struct Configuracao {
    std::string chaveCifra;        // [seguranca] chave_cifra: key of the password routine
    std::string senhaManutencao;   // [seguranca] senha_manutencao: empty = maintenance login off
    std::string bancoUsuario;      // [banco] usuario
    std::string bancoSenha;        // [banco] senha
    std::string bancoCaminho;      // [banco] caminho: empty = ROOT/db/dados.fdb (embedded)
    long long bancoConexoes;       // [banco] conexoes: connections of the system database pool
    std::string codePage;          // [dispositivos] codepage: text encoding of device protocols
    long long maxRespostaBytes = 64LL << 20;  // [dispositivos] max_resposta_bytes: one device reply kept at most
    long long sessaoInativaMin;    // [servidor] sessao_inativa_minutos
    long long trabalhadores;       // [servidor] trabalhadores: worker threads for method bodies
    long long maxCorpoBytes;       // [servidor] max_corpo_bytes: largest request body accepted
    long long maxSessoes;          // [servidor] max_sessoes: client sessions kept at most
    long long cacheChavesMs;       // [servidor] cache_chaves_ms: how long a resolved key is trusted
    long long chaveInativaHoras;   // [servidor] chave_inativa_horas: a session key unused this long ends
    long long chaveMaxDias;        // [servidor] chave_max_dias: a session key ends this long after its login
    long long limpezaChavesMin;    // [servidor] limpeza_chaves_minutos: period of the removal of ended keys
    std::string informixOdbc;      // [informix] odbc: ODBC connection template of ANM2000 databases
    long long xnmConectarS = 5;    // [servidor] xnm_conectar_s: opening a management database, at most
    long long xnmConsultaS = 60;   // [servidor] xnm_consulta_s: a management database's statement, at most
    long long callbackEsperaS = 60;    // [callback] espera_resposta_s: longest wait for a client's answer
    long long callbackMaxCanais = 64;  // [callback] max_canais: request channels running at once
    long long callbackMaxOuvintes = 10000; // [callback] max_ouvintes: callback sockets open at once
    long long callbackMaxOuvintesPorUsuario = 32; // [callback] max_ouvintes_por_usuario
    long long callbackMaxCanaisPorUsuario = 8;    // [callback] max_canais_por_usuario
};
Configuracao LerConfiguracao(const Parametros& p);

inline constexpr std::string_view kChaveCifraPadrao = "Fq7#Lm2vRx9!Tb4w";
// [informix] odbc when the parameter file does not set it; {servidor}, {usuario} and {senha} are
// filled with the server's INFORMIX_SERVER, INFORMIX_LOGIN and unscrambled INFORMIX_SENHA.
inline constexpr std::string_view kModeloOdbcInformix =
    "DRIVER={IBM INFORMIX ODBC DRIVER (64-bit)};SERVER={servidor};DATABASE=andb;UID={usuario};PWD={senha}";

}  // namespace orvalis
