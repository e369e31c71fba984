#pragma once
// The collector's settings: its database ([BancoDados]) and its walks ([coletor]).
#include "common/instalacao.hpp"
#include "common/parametros.hpp"

#include <chrono>
#include <string>

namespace orvalis {

struct ConfiguracaoColetor {
    std::string backend = "firebird";  // "firebird" or "mysql"
    std::string conexao;               // connection text of that backend
    std::string bancoDados;            // the database file or name, for messages
    unsigned short portaSnmp = 161;            // [coletor] porta_snmp
    std::chrono::seconds limiteWalk{300};      // [coletor] limite_walk_s
    int oltsEmParalelo = 4;                    // [coletor] olts_em_paralelo
    std::chrono::seconds concessao{60};        // [coletor] concessao_s: an OLT's lease unrenewed
    unsigned short portaMetricas = 0;          // [coletor] porta_metricas: GET /metrics there (0 = none)
    std::string tokenMetricas;                 // [metricas] token: empty = loopback callers only
    std::string codePage = "WINDOWS-1252";     // [dispositivos] codepage: bytes of the walk output
};

// Reads the settings; the Firebird default is the installation's own database. The password of
// [BancoDados] senha is kept scrambled and unscrambled with the installation's key, which this
// call sets. Raises std::runtime_error when a value cannot be used.
ConfiguracaoColetor LerConfiguracaoColetor(const Instalacao& instalacao, const Parametros& parametros);

}  // namespace orvalis
