/*
 * Writes audit rows, looks up the ID_OLT of a grant and deletes old audit rows in batches, through
 * the given pool. Texts are cut before the insert, by characters and not bytes.
 */
#include "dominio/auditoria.hpp"
#include "dominio/lotes.hpp"

#include "common/texto.hpp"
#include "sql/sistema.hpp"

namespace orvalis {

std::string CortarTexto(std::string_view texto, size_t maximo) {
    if (ContarCaracteres(texto) <= maximo) return std::string(texto);
    if (maximo == 0) return {};
    // The ellipsis takes one of the allowed characters: "abcdef" with a maximum of 4 becomes
    // "abc…".
    return std::string(PrimeirosCaracteres(texto, maximo - 1)) + "…";
}

void GravarAuditoria(PoolBanco& banco, const LinhaAuditoria& l) {
    auto s = banco.Obter();
    Executar(*s, sql::sistema::auditoria::incluir,
             {l.data, l.idUsuario, CortarTexto(l.tipoChave, 10), CortarTexto(l.ip, 46), CortarTexto(l.metodo, 60),
              CortarTexto(l.alvo, kMaxAlvoAuditoria), CortarTexto(l.argumentos, kMaxArgumentosAuditoria), l.status,
              CortarTexto(l.resultado, kMaxResultadoAuditoria), CortarTexto(l.erro, kMaxErroAuditoria)});
    s.Commit();
}

std::optional<int> OltDaConcessao(PoolBanco& banco, int idGrant) {
    auto s = banco.ObterLeitura();
    Tabela t = Consultar(*s, sql::sistema::acesso::olt_da_concessao, {idGrant});
    // Null is tested first because Inteiro would read it as 0, which could not be told from a
    // stored 0.
    if (t.Vazia() || t.Nulo(0, "ID_OLT")) return std::nullopt;
    return int(t.Inteiro(0, "ID_OLT"));
}

long long ApagarAuditoriaAntiga(PoolBanco& banco, const DataHora& antesDe) {
    return ApagarEmLotes(banco, sql::sistema::auditoria::antigas_apagar, {antesDe}, 5000);  // the batch of antigas_apagar.sql
}

}  // namespace orvalis
