#pragma once
// The fixture of the optimizer's tests: a real system database that grew and was mostly
// emptied again (60000 rows inserted, four in five deleted), built once per test process in the
// shared test root and copied over ROOT/db/dados.fdb before each test.
#include "common/banco.hpp"
#include "common/script_sql.hpp"
#include "support/raiz_temporaria.hpp"

#include <soci/soci.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalis::teste {

// What the optimisation must keep: the schema version and every row of the filled table.
struct ConteudoBanco {
    std::string versao;
    std::vector<std::string> linhas;
    bool operator==(const ConteudoBanco&) const = default;
};

inline ConteudoBanco LerConteudo(const std::string& banco) {
    auto s = AbrirSessao("firebird", RaizTemporaria::Conexao(banco));
    ConteudoBanco c;
    c.versao = ValorComoTexto(ValorUnico(*s, "select first 1 versao from informacoes"));
    Tabela t = Consultar(*s, "select serial || '|' || oid || '|' || ip_olt || '|' || online from onus_snmp_coleta order by serial");
    for (size_t i = 0; i < t.Linhas(); ++i) c.linhas.push_back(ValorComoTexto(t.Obter(i, 0)));
    return c;
}

// True when `programas` attachments can be open at the same time.
inline bool PodemAbrir(const std::string& banco, int programas) {
    try {
        std::vector<std::unique_ptr<soci::session>> sessoes;
        for (int i = 0; i < programas; ++i) sessoes.push_back(AbrirSessao("firebird", RaizTemporaria::Conexao(banco)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// True when two programs may attach at the same time, i.e. the database is not shut down.
inline bool BancoEmUsoNormal(const std::string& banco) { return PodemAbrir(banco, 2); }

inline std::string ModeloComEspacoMorto() {
    static const std::string modelo = [] {
        RaizTemporaria& raiz = RaizTemporaria::Compartilhada();
        std::string caminho = raiz.CriarBanco(EsquemaAtual(), "modelo.fdb");
        // Asynchronous writes only to build the fixture quickly; the copies keep the flag.
        std::string gfix = "gfix -user sysdba -password quillvane -write async '" + caminho + "' 2>&1";
        if (FILE* p = ::popen(gfix.c_str(), "r"); !p || ::pclose(p) != 0) throw std::runtime_error("gfix falhou");
        auto s = AbrirSessao("firebird", RaizTemporaria::Conexao(caminho));
        // Rows 0..59999 from two crossed counts (a recursive query stops at depth 1024).
        *s << "insert into onus_snmp_coleta (ip_olt, oid, serial, sv, hvfull, hv, online, sinal) "
              "with recursive c (i) as (select 0 from rdb$database union all select i + 1 from c where i < 999) "
              "select '10.0.0.' || mod(n, 200), '1.3.6.1.4.1.5875.800.3.' || n, 'FHTT' || lpad(n, 8, '0'), "
              "'RP2520', 'WKE2.134.285F', 'V1', mod(n, 2), -20.5 "
              "from (select a.i * 1000 + b.i as n from c a cross join c b where a.i < 60) t";
        s->commit();
        *s << "delete from onus_snmp_coleta where mod(cast(substring(serial from 5) as integer), 5) <> 0";
        s->commit();
        return caminho;
    }();
    return modelo;
}

// Puts a fresh copy of the fixture at ROOT/db/dados.fdb and clears what a previous run left.
inline void PrepararBancoDeTeste(const RaizTemporaria& raiz) {
    std::string modelo = ModeloComEspacoMorto();
    std::filesystem::copy_file(modelo, raiz.Banco(), std::filesystem::copy_options::overwrite_existing);
    for (const char* resto : {"db/dados.fbk", "db/dados.fdb.novo", "configs/parametros.ini"})
        std::filesystem::remove(raiz.Raiz() / resto);
}

}  // namespace orvalis::teste
