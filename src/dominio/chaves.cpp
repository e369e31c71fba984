#include "dominio/chaves.hpp"
#include "dominio/lotes.hpp"

#include "sql/sistema.hpp"

#include <algorithm>

namespace orvalis {

namespace {

// The limits of a live key, in the local time the session rows are written in.
struct Limites {
    DataHora agora, criadaDepois, usadaDepois;
};
// DataHora counts in days, so the hours are divided by 24: with the defaults the thresholds are
// now - 7 and now - 0.5.
Limites LimitesAgora(const ValidadeChaves& v) {
    const DataHora agora = DataHora::Agora();
    return {agora, DataHora{agora.dias - double(v.maxDias)}, DataHora{agora.dias - double(v.inativaHoras) / 24.0}};
}

// A key's use is written when the stored one is older than this: often enough for hours of idle
// time, seldom enough that a busy key costs one write a minute.
constexpr double kRegistroDeUsoDias = 60.0 / 86400.0;

// The engine's refusal of a write to a row another transaction wrote at the same time.
bool ConflitoDeEscrita(const std::exception& e) {
    const std::string m = MensagemSemValores(e);
    for (const char* texto : {"update conflicts with concurrent update", "deadlock", "lock conflict"})
        if (m.find(texto) != std::string::npos) return true;
    return false;
}

}  // namespace

Identidade IdentidadeDaChave(PoolBanco& banco, const std::string& chave, const ValidadeChaves& validade,
                             long long* restanteMs, bool registrarUso) {
    Identidade id;
    if (chave.size() == 32) {
        auto s = banco.ObterLeitura();
        Tabela t = Consultar(*s, sql::sistema::chaves::chave_api, {chave});
        if (!t.Vazia()) {
            id.tipo = Identidade::Tipo::ApiKey;
            id.idGrant = int(t.Inteiro(0, "ID"));
            id.idUsuario = int(t.Inteiro(0, "ID_USUARIO"));
        }
        return id;
    }
    const Limites l = LimitesAgora(validade);
    Tabela t;
    {
        auto s = banco.ObterLeitura();
        t = Consultar(*s, sql::sistema::chaves::chave_de_sessao, {chave, l.criadaDepois, l.usadaDepois});
    }
    if (t.Vazia()) return id;
    id.tipo = Identidade::Tipo::Sessao;
    id.idUsuario = int(t.Inteiro(0, "ID"));
    id.administrador = t.Inteiro(0, "ADMINISTRADOR") == 1;
    const Valor& uso = t.Obter(0, "ULTIMO_USO");
    const DataHora* usada = std::get_if<DataHora>(&uso);
    DataHora ultimoUso = usada ? *usada : l.agora;
    if (registrarUso && (!usada || l.agora.dias - usada->dias > kRegistroDeUsoDias)) {
        try {
            auto s = banco.Obter();
            Executar(*s, sql::sistema::chaves::uso_registrar, {l.agora, chave});
            s.Commit();
            ultimoUso = l.agora;
        } catch (const std::exception& e) {
            // Calls of one key arriving together each find its use due and write the same row:
            // the engine refuses all writers but one. The key is valid all the same and its use
            // is being written by that one: the call goes on (the next resolution tries again
            // should that write fail too).
            if (!ConflitoDeEscrita(e)) throw;
        }
    }
    if (restanteMs) {
        const Valor& criada = t.Obter(0, "DATA");
        const double fim = std::min(std::get<DataHora>(criada).dias + double(validade.maxDias),
                                    ultimoUso.dias + double(validade.inativaHoras) / 24.0);
        *restanteMs = std::max(0LL, (long long)((fim - l.agora.dias) * 86400000.0));
    }
    return id;
}

long long ApagarChavesVencidas(PoolBanco& banco, const ValidadeChaves& validade) {
    const Limites l = LimitesAgora(validade);
    return ApagarEmLotes(banco, sql::sistema::chaves::vencidas_apagar, {l.criadaDepois, l.usadaDepois},
                         5000);  // the batch of vencidas_apagar.sql
}

int DonoDaConcessao(PoolBanco& banco, int idGrant) {
    auto s = banco.ObterLeitura();
    Tabela t = Consultar(*s, sql::sistema::chaves::dono_da_concessao, {idGrant});
    return t.Vazia() || t.Nulo(0, "ID_USUARIO") ? -1 : int(t.Inteiro(0, "ID_USUARIO"));
}

bool TemConcessaoMikrotik(PoolBanco& banco, int idUsuario, int idMikrotik) {
    auto s = banco.Obter();
    return !Consultar(*s, sql::sistema::chaves::concessao_do_mikrotik, {idUsuario, idMikrotik}).Vazia();
}

}  // namespace orvalis
