#include "common/firebird.hpp"

#include "common/banco.hpp"
#include "common/texto.hpp"
#include "sql/sistema.hpp"

#include <cctype>
#include <stdexcept>

namespace orvalis {

int32_t ProximoId(soci::session& sessao, std::string_view tabela) {
    // a sequence name is an identifier, not a value: only letters, digits and '_' reach the SQL
    for (char c : tabela)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) throw std::invalid_argument("tabela inválida");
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
        return r.Inteiro(0, r.Colunas()[0].nome) != 0;
    }
    return std::nullopt;
}

}  // namespace orvalis
