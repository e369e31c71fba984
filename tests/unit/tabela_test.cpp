#include "common/json.hpp"
#include "common/tabela.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace orvalis {
namespace {

Tabela Exemplo() {
    Tabela t("olts");
    t.AdicionarColuna("ID", TipoCampo::Inteiro);
    t.AdicionarColuna("NOME", TipoCampo::Texto, 5);
    t.AdicionarColuna("SINAL", TipoCampo::Real);
    t.AdicionarColuna("ONLINE", TipoCampo::Booleano);
    t.AdicionarColuna("DATA", TipoCampo::DataHora);
    t.AdicionarColuna("BYTES", TipoCampo::Inteiro64);
    t.Adicionar({3, std::string("gamma"), -21.5, true, DataHora::De(2021, 3, 25, 14, 7, 9, 120), int64_t(1) << 40});
    t.Adicionar({1, std::string("alphabet"), Valor{}, false, Valor{}, Valor{}});
    t.Adicionar({2, std::string("beta"), 0.0, Valor{}, DataHora{}, int64_t(-1)});
    return t;
}

TEST(Tabela, TypedCellsConversionsAndLimits) {
    Tabela t = Exemplo();
    EXPECT_EQ(t.Texto(1, "nome"), "alpha");  // cut to the column size; names without case
    EXPECT_TRUE(t.Nulo(1, "SINAL"));
    EXPECT_EQ(t.Inteiro(0, "ID"), 3);
    EXPECT_TRUE(t.Booleano(0, "ONLINE"));
    t.Definir(2, "ID", std::string(" 42 "));
    EXPECT_EQ(t.Inteiro(2, "ID"), 42);
    EXPECT_THROW(t.Definir(2, "ID", std::string("abc")), std::invalid_argument);
    EXPECT_THROW(t.Definir(2, "ID", int64_t(1) << 33), std::invalid_argument);
    EXPECT_THROW(t.Definir(2, "DATA", std::string("ontem")), std::invalid_argument);
    EXPECT_THROW(t.Texto(0, "NAOEXISTE"), std::out_of_range);
    EXPECT_THROW(t.AdicionarColuna("X", TipoCampo::Texto), std::logic_error);
}

TEST(Tabela, SortAndFilter) {
    Tabela t = Exemplo();
    t.Ordenar("ID");
    EXPECT_EQ(t.Inteiro(0, "ID"), 1);
    EXPECT_EQ(t.Inteiro(2, "ID"), 3);
    t.Ordenar("SINAL", false);
    EXPECT_EQ(t.Inteiro(0, "ID"), 2);  // 0.0 > -21.5 > null
    EXPECT_TRUE(t.Nulo(2, "SINAL"));
    Tabela f = t.Filtrar([](const Tabela& x, size_t l) { return x.Inteiro(l, "ID") >= 2; });
    EXPECT_EQ(f.Linhas(), 2u);
    EXPECT_EQ(f.Colunas().size(), t.Colunas().size());
}

TEST(DataHora, TextFormAndZeroDate) {
    EXPECT_EQ(DataHora{}.Texto(), "1899-12-30T00:00:00.000");
    EXPECT_EQ(DataHora::De(2021, 3, 25, 14, 7, 9, 120).Texto(), "2021-03-25T14:07:09.120");
    EXPECT_EQ(DataHora::De(1899, 12, 29, 6).Texto(), "1899-12-29T06:00:00.000");
    EXPECT_EQ(DataHora::DeTexto("2024-02-29T23:59:59.999")->Texto(), "2024-02-29T23:59:59.999");
    EXPECT_EQ(DataHora::DeTexto("2024-02-29")->Texto(), "2024-02-29T00:00:00.000");
    EXPECT_FALSE(DataHora::DeTexto("2024-13-01"));
    EXPECT_FALSE(DataHora::DeTexto("x"));
}

TEST(DataSetsJson, EncodeDecodeRoundTripKeepsTypesAndNulls) {
    TFDJSONDataSets ds(Exemplo());
    boost::json::value j = DataSetsParaJson(ds);
    const auto& d0 = j.at("datasets").at(0);
    EXPECT_EQ(d0.at("name"), "olts");
    EXPECT_EQ(d0.at("columns").at(1), (boost::json::object{{"name", "NOME"}, {"type", "string"}, {"size", 5}}));
    EXPECT_EQ(d0.at("columns").at(5).at("type"), "largeint");
    EXPECT_EQ(d0.at("rows").at(0).at(4), "2021-03-25T14:07:09.120");
    EXPECT_TRUE(d0.at("rows").at(1).at(2).is_null());

    TFDJSONDataSets volta = DataSetsDeJson(boost::json::parse(boost::json::serialize(j)));
    ASSERT_EQ(volta.Quantidade(), 1u);
    const Tabela& t = volta.Obter(0);
    EXPECT_EQ(t.Dados(), ds.Obter(0).Dados());
    EXPECT_EQ(t.Colunas()[1].tamanho, 5);
}

TEST(DataSetsJson, MalformedContainersAreRefusedClearly) {
    const char* casos[] = {
        R"([])",
        R"({"datasets":{}})",
        R"({"datasets":[{"rows":[]}]})",
        R"({"datasets":[{"columns":[{"name":"A","type":"blob"}]}]})",
        R"({"datasets":[{"columns":[{"name":"A","type":"integer"}],"rows":[[1,2]]}]})",
        R"({"datasets":[{"columns":[{"name":"A","type":"integer"}],"rows":[["1"]]}]})",
        R"({"datasets":[{"columns":[{"name":"A","type":"integer"}],"rows":[[1.5]]}]})",
        R"({"datasets":[{"columns":[{"name":"A","type":"datetime"}],"rows":[["amanhã"]]}]})",
    };
    for (const char* c : casos) EXPECT_THROW(DataSetsDeJson(boost::json::parse(c)), std::invalid_argument) << c;
}

}  // namespace
}  // namespace orvalis
