#include "servidor/methods/contexto.hpp"
#include "servidor/methods/grupos.hpp"

namespace orvalis {

const Registro& RegistroMetodos() {
    static const Registro registro = [] {
        Registro r;
        PublicarMetodosAcesso(r);
        PublicarMetodosUsuarios(r);
        PublicarMetodosInventario(r);
        PublicarMetodosXnm(r);
        PublicarMetodosAlarmes(r);
        PublicarMetodosTL1(r);
        PublicarMetodosCLI(r);
        PublicarMetodosMikrotik(r);
        PublicarMetodosConfiguracoes(r);
        PublicarMetodosCallback(r);
        PublicarMetodosColeta(r);
        return r;
    }();
    return registro;
}

FabricaSessao FabricaMetodos(TServerContainer1& container) {
    return [&container] { return std::make_shared<TMetodosFH>(container); };
}

void EsconderSegredos(Tabela& t, std::initializer_list<std::string_view> colunas) {
    for (std::string_view c : colunas)
        if (auto i = t.IndiceColuna(c))
            for (size_t l = 0; l < t.Linhas(); ++l) t.Definir(l, *i, std::string());
}

std::optional<TFDJSONDataSets> Listar(TMetodosFH& c, const char* metodo, std::string& Erro, const std::string& mensagem,
                                      const std::string& sql, const ParametrosSql& parametros, const std::string& nomeTabela,
                                      std::initializer_list<std::string_view> segredos) {
    Erro.clear();
    return Protegido(metodo, &Erro, mensagem, std::optional<TFDJSONDataSets>(), [&] {
        auto s = c.Banco().ObterLeitura();
        Tabela t = Consultar(*s, sql, parametros, nomeTabela);
        EsconderSegredos(t, segredos);
        return std::optional<TFDJSONDataSets>(TFDJSONDataSets(std::move(t)));
    });
}

}  // namespace orvalis
