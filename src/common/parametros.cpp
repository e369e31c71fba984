#include "common/parametros.hpp"

#include "common/texto.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace orvalis {

namespace {
std::string Chave(std::string_view secao, std::string_view chave) {
    // The line feed cannot occur inside a line read by getline, so two different section and key
    // pairs from the file never join into the same text.
    return Minusculas(Aparar(secao)) + "\n" + Minusculas(Aparar(chave));
}
}  // namespace

bool Parametros::Existe() const {
    std::error_code ec;
    // With the error_code overload a failed file query gives false instead of an exception.
    return std::filesystem::is_regular_file(caminho_, ec);
}

void Parametros::Criar(std::string_view secao, std::string_view chave, std::string_view valor) const {
    // trunc discards whatever the file held before.
    std::ofstream f(caminho_, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("Não foi possível criar o arquivo " + caminho_.string() + ": " +
                                     std::generic_category().message(errno));
    f << '[' << secao << "]\r\n" << chave << '=' << valor << "\r\n";
    // Closing flushes the buffer, so a write that fails only at that point, such as on a full
    // disk, is still caught by the test below.
    f.close();
    if (!f) throw std::runtime_error("Falha ao gravar o arquivo " + caminho_.string());
}

void Parametros::Carregar() {
    std::ifstream f(caminho_, std::ios::binary);
    if (!f) throw std::runtime_error("Não foi possível abrir o arquivo " + caminho_.string() + ": " +
                                     std::generic_category().message(errno));
    // Cleared only after the file has opened: a failed open leaves the earlier values in place.
    valores_.clear();
    std::string linha, secao;
    while (std::getline(f, linha)) {
        std::string_view l = Aparar(linha);
        if (l.empty() || l.front() == ';' || l.front() == '#') continue;
        if (l.front() == '[') {
            size_t fim = l.find(']');
            // For "[banco]" fim is 6, so 5 characters are taken from position 1; without the
            // closing bracket the rest of the line is the name.
            secao = std::string(l.substr(1, fim == std::string_view::npos ? l.npos : fim - 1));
            continue;
        }
        // Splitting at the first equals sign lets a value contain others, as an ODBC connection
        // string does.
        size_t igual = l.find('=');
        if (igual == std::string_view::npos) continue;
        // The first occurrence of a key wins, as with the classic INI readers.
        valores_.emplace(Chave(secao, l.substr(0, igual)), std::string(Aparar(l.substr(igual + 1))));
    }
    // Reaching the end of the file does not set bad(); only a real read error does.
    if (f.bad()) throw std::runtime_error("Falha ao ler o arquivo " + caminho_.string());
}

std::string Parametros::Ler(std::string_view secao, std::string_view chave, std::string_view padrao) const {
    auto it = valores_.find(Chave(secao, chave));
    // A key present with nothing after the equals sign gives an empty text, not the default.
    return it == valores_.end() ? std::string(padrao) : it->second;
}

long long Parametros::LerInteiro(std::string_view secao, std::string_view chave, long long padrao) const {
    long long v = 0;
    return ParaInteiro(Ler(secao, chave, ""), v) ? v : padrao;
}

Configuracao LerConfiguracao(const Parametros& p) {
    Configuracao c;
    c.chaveCifra = p.Ler("seguranca", "chave_cifra", kChaveCifraPadrao);
    if (c.chaveCifra.empty()) c.chaveCifra = kChaveCifraPadrao;
    c.senhaManutencao = p.Ler("seguranca", "senha_manutencao", "");
    c.bancoUsuario = p.Ler("banco", "usuario", "sysdba");
    c.bancoSenha = p.Ler("banco", "senha", "quillvane");
    c.bancoCaminho = p.Ler("banco", "caminho", "");
    c.bancoConexoes = p.LerInteiro("banco", "conexoes", 4);
    c.codePage = p.Ler("dispositivos", "codepage", "WINDOWS-1252");
    c.maxRespostaBytes = std::clamp(p.LerInteiro("dispositivos", "max_resposta_bytes", 64LL << 20), 64LL << 10, 1LL << 32);
    c.sessaoInativaMin = p.LerInteiro("servidor", "sessao_inativa_minutos", 30);
    // Nearly every body on these threads leases a database connection: a thread more than the
    // pool has connections only waits for one, and each wait is a sleep and a wake-up more per
    // call. Two spare ones keep web files and key checks moving while every connection is busy.
    c.trabalhadores = p.LerInteiro("servidor", "trabalhadores", c.bancoConexoes + 2);
    c.maxCorpoBytes = p.LerInteiro("servidor", "max_corpo_bytes", 1024 * 1024);
    c.maxSessoes = p.LerInteiro("servidor", "max_sessoes", 50000);
    c.cacheChavesMs = p.LerInteiro("servidor", "cache_chaves_ms", 2000);
    c.chaveInativaHoras = std::max(1LL, p.LerInteiro("servidor", "chave_inativa_horas", 12));
    c.chaveMaxDias = std::max(1LL, p.LerInteiro("servidor", "chave_max_dias", 7));
    c.limpezaChavesMin = std::max(1LL, p.LerInteiro("servidor", "limpeza_chaves_minutos", 5));
    c.informixOdbc = p.Ler("informix", "odbc", kModeloOdbcInformix);
    if (c.informixOdbc.empty()) c.informixOdbc = kModeloOdbcInformix;
    c.xnmConectarS = std::clamp(p.LerInteiro("servidor", "xnm_conectar_s", 5), 1LL, 3600LL);
    c.xnmConsultaS = std::clamp(p.LerInteiro("servidor", "xnm_consulta_s", 60), 1LL, 86400LL);
    c.callbackEsperaS = p.LerInteiro("callback", "espera_resposta_s", 60);
    c.callbackMaxCanais = p.LerInteiro("callback", "max_canais", 64);
    c.callbackMaxOuvintes = p.LerInteiro("callback", "max_ouvintes", 10000);
    c.callbackMaxOuvintesPorUsuario = p.LerInteiro("callback", "max_ouvintes_por_usuario", 32);
    c.callbackMaxCanaisPorUsuario = p.LerInteiro("callback", "max_canais_por_usuario", 8);
    return c;
}

}  // namespace orvalis
