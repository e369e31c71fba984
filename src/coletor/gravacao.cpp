#include "coletor/gravacao.hpp"

#include "coletor/consultas.hpp"
#include "common/banco.hpp"

#include <soci/soci.h>

#include <set>

namespace orvalis {

std::vector<OltColeta> ListarOltsColeta(soci::session& sessao) {
    Tabela t = Consultar(sessao, std::string(sql::coletor_lista_olts));
    std::vector<OltColeta> olts;
    std::set<std::string> vistos;
    for (size_t i = 0; i < t.Linhas(); ++i) {
        OltColeta o{t.Texto(i, "IP"), t.Texto(i, "COMMUNITY"), t.Texto(i, "NomeOLT")};
        if (o.ip.empty() || !vistos.insert(o.ip).second) continue;
        olts.push_back(std::move(o));
    }
    return olts;
}

ResultadoGravacao SubstituirOnus(soci::session& sessao, const std::string& ip, const std::vector<OnuColetada>& onus,
                                 const std::atomic<bool>& parar, const std::function<void()>& depoisApagar,
                                 const std::function<void(const ResultadoGravacao&)>& antesCommit) {
    ResultadoGravacao r;
    soci::transaction transacao(sessao);  // rolled back unless committed
    std::string ipOlt = ip;
    sessao << std::string(sql::coletor_apagar_onus), soci::use(ipOlt, "ip");
    depoisApagar();

    OnuColetada o;
    soci::statement inserir = (sessao.prepare << std::string(sql::coletor_inserir_onu), soci::use(ipOlt, "ip"),
                               soci::use(o.oid, "oid"), soci::use(o.serial, "serial"), soci::use(o.sv, "sv"),
                               soci::use(o.hvFull, "hvfull"), soci::use(o.hv, "hv"), soci::use(o.online, "online"),
                               soci::use(o.sinal, "sinal"));
    for (const OnuColetada& onu : onus) {
        if (parar.load()) {
            transacao.rollback();
            return ResultadoGravacao{true};
        }
        o = onu;
        inserir.execute(true);
        ++r.registros;
        ++(onu.online == 1 ? r.onlines : r.offlines);
    }
    antesCommit(r);
    try {
        transacao.commit();
    } catch (const std::exception& e) {
        throw ErroCommit(e.what());
    }
    return r;
}

}  // namespace orvalis
