/*
 * Builds the collector's settings from the installation's parameters. The general settings come
 * first, as they supply the code page, the cipher key and the Firebird defaults; the database type
 * then selects which connection text is built. Ports out of range raise an error, while durations
 * and the number of parallel OLTs are pulled into range.
 */
#include "coletor/configuracao.hpp"

#include "common/banco.hpp"
#include "common/cifra.hpp"
#include "common/texto.hpp"

#include <algorithm>
#include <stdexcept>

namespace orvalis {

ConfiguracaoColetor LerConfiguracaoColetor(const Instalacao& instalacao, const Parametros& p) {
    const Configuracao geral = LerConfiguracao(p);
    // Must precede DecifrarSenha below, which is not handed the key as an argument.
    DefinirChaveCifra(geral.chaveCifra);

    ConfiguracaoColetor c;
    c.codePage = geral.codePage;
    c.bancoDados = geral.bancoCaminho.empty() ? instalacao.BancoDados().string() : geral.bancoCaminho;
    // Lowercased so that "MySQL" matches; any other type, an empty one included, takes the
    // Firebird branch.
    const std::string tipo = Minusculas(p.Ler("BancoDados", "tipo", ""));
    const std::string database = p.Ler("BancoDados", "database", "");
    if (tipo == "mysql") {
        const std::string porta = p.Ler("BancoDados", "Porta", "0");
        long long numero = 0;
        // Checked before the cast to unsigned short, which would silently turn 70000 into 4464.
        if (!ParaInteiro(porta, numero) || numero < 0 || numero > 65535)
            throw std::runtime_error("'" + porta + "' is not a valid integer value");
        c.backend = "mysql";
        c.bancoDados = database;
        c.conexao = ConexaoMySql(p.Ler("BancoDados", "host", ""), static_cast<unsigned short>(numero),
                                 p.Ler("BancoDados", "login", ""), DecifrarSenha(p.Ler("BancoDados", "senha", "")), database);
    } else {
        // An empty `database` keeps the default file: opening "" could only fail.
        if (tipo == "firebird" && !database.empty()) c.bancoDados = database;
        // Uses the general user and password; login and senha of [BancoDados] serve MySQL only.
        c.conexao = ConexaoFirebird(c.bancoDados, geral.bancoUsuario, geral.bancoSenha);
    }

    const long long porta = p.LerInteiro("coletor", "porta_snmp", 161);
    if (porta < 1 || porta > 65535) throw std::runtime_error("[coletor] porta_snmp fora de 1-65535");
    c.portaSnmp = static_cast<unsigned short>(porta);
    // A limit of 0 or less becomes 1 second, and 100000 becomes 86400, one day.
    c.limiteWalk = std::chrono::seconds(std::clamp<long long>(p.LerInteiro("coletor", "limite_walk_s", 300), 1, 86400));
    c.oltsEmParalelo = static_cast<int>(std::clamp<long long>(p.LerInteiro("coletor", "olts_em_paralelo", 4), 1, 64));
    // Renewed every quarter of it (at least each second): 3 s leaves time for two attempts.
    c.concessao = std::chrono::seconds(std::clamp<long long>(p.LerInteiro("coletor", "concessao_s", 60), 3, 86400));
    const long long metricas = p.LerInteiro("coletor", "porta_metricas", 0);
    if (metricas < 0 || metricas > 65535) throw std::runtime_error("[coletor] porta_metricas fora de 0-65535");
    c.portaMetricas = static_cast<unsigned short>(metricas);
    c.tokenMetricas = p.Ler("metricas", "token", "");
    return c;
}

}  // namespace orvalis
