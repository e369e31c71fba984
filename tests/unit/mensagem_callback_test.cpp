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

// What a listener sends back over the WebSocket: an answer names the frame it answers and carries
// any JSON, kept as its text; everything else is ignored rather than taken as an answer.
TEST(MensagemCallback, AnswersOfTheListener) {
    struct {
        const char* payload;
        bool resposta;
        long long seq;
        const char* texto;
    } casos[] = {
        {R"({"seq":7,"resposta":"ok"})", true, 7, R"("ok")"},
        {R"({"resposta":{"acao":"cancelar"},"seq":-2})", true, -2, R"({"acao":"cancelar"})"},
        {R"({"seq":1,"resposta":null})", true, 1, "null"},
        {R"({"seq":"1","resposta":"ok"})", false, 0, ""},    // the number as text
        {R"({"seq":1.5,"resposta":"ok"})", false, 0, ""},
        {R"({"seq":18446744073709551615,"resposta":1})", false, 0, ""},  // past a signed 64-bit number
        {R"({"seq":1})", false, 0, ""},
        {R"([{"seq":1,"resposta":"ok"}])", false, 0, ""},
        {R"({"seq":1,"resposta":"ok")", false, 0, ""},      // cut
        {"ping", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const auto& c : casos) {
        auto r = LerRespostaCliente(c.payload);
        ASSERT_EQ(r.has_value(), c.resposta) << c.payload;
        if (!r) continue;
        EXPECT_EQ(r->seq, c.seq) << c.payload;
        EXPECT_EQ(r->resposta, c.texto) << c.payload;
    }
    EXPECT_TRUE(PedeCancelar(LerRespostaCliente(R"({"seq":3,"resposta":{"acao":"cancelar"}})")->resposta));
}

}  // namespace
}  // namespace orvalis
