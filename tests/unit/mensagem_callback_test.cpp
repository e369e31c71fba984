// The callback message and its content encodings.
#include "servidor/callback/mensagem.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace orvalis {
namespace {

TEST(MensagemCallback, TextoHexUsesTheCodePageAndUpperCaseDigits) {
    const CodePage cp("WINDOWS-1252");
    struct {
        std::string texto, hex;
    } casos[] = {
        {"abc", "616263"},
        {"", ""},
        {"Conexão", "436F6E6578E36F"},        // one byte per accented letter
        {"25 °C", "323520B043"},
        {"a|b\n", "617C620A"},
        {"\xE2\x82\xAC", "80"},               // the euro sign's Windows-1252 byte
        {"\xE4\xB8\xAD", "3F"},               // not in the code page: "?"
    };
    for (auto& c : casos) EXPECT_EQ(TextoHex(c.texto, cp), c.hex) << c.texto;
}

TEST(MensagemCallback, TabelaJsonRendersEachColumnByItsType) {
    Tabela t("t");
    t.AdicionarColuna("n", TipoCampo::Inteiro);
    t.AdicionarColuna("b", TipoCampo::Booleano);
    t.AdicionarColuna("s", TipoCampo::Texto);
    t.AdicionarColuna("g", TipoCampo::Inteiro64);
    t.AdicionarColuna("r", TipoCampo::Real);
    t.Adicionar({int32_t(7), true, std::string("x\"y"), int64_t(9), 1.5});
    t.Adicionar();  // every cell empty
    EXPECT_EQ(boost::json::parse(TabelaJSON(t)),
              boost::json::parse(R"([{"n":7,"b":true,"s":"x\"y","g":"9","r":"1.5"},{"n":0,"b":false,"s":"","g":"","r":""}])"));
    EXPECT_EQ(TabelaJSON(Tabela("vazia")), "[]");
}

TEST(MensagemCallback, FiveStringMembersInOrder) {
    auto m = MensagemCallback("pingMK", "tela1", "fim", false);
    EXPECT_EQ(boost::json::serialize(m), R"({"modulo":"pingMK","sessao":"tela1","objeto":"fim","resultado":"False","valor":""})");
    EXPECT_EQ(MensagemCallback("a", "", "b", true, "61").at("resultado"), "True");
    EXPECT_TRUE(PedeCancelar("\"cancelar\""));
    EXPECT_TRUE(PedeCancelar("{\"acao\":\"cancelar agora\"}"));
    EXPECT_FALSE(PedeCancelar("\"Cancelar\""));  // the word as the client sends it, case and all
    EXPECT_FALSE(PedeCancelar(""));
}

}  // namespace
}  // namespace orvalis
