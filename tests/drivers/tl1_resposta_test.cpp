// The TL1 reply parser on exact texts: completion, how the reply ended, and listings.
#include "drivers/tl1/resposta.hpp"

#include <gtest/gtest.h>

namespace orvalis::tl1 {
namespace {

using Estado = Resposta::Estado;

TEST(Tl1Resposta, StatusAndErrorText) {
    struct Caso {
        std::string texto;
        Estado estado;
        std::string erro;
    };
    const Caso casos[] = {
        {"", Estado::Incompleta, ""},
        {"\r\n   M  CTAG COMPLD\r\n", Estado::Incompleta, ""},  // no ";" line yet
        {"\r\n   M  CTAG COMPLD\r\n;\r\n", Estado::Completa, ""},
        {"\r\n   M  CTAG COMPLD\n;", Estado::Completa, ""},
        {"\r\n   M  CTAG DENY\r\n   EN=IRNE   ENDESC=ONU Not Registered\r\n;\r\n", Estado::Negada,
         "   EN=IRNE   ENDESC=ONU Not Registered"},
        {"\r\n   M  CTAG DENY\r\n   EADD=a\r\n   EN=X ENDESC=b\r\n;", Estado::Negada, "   EN=X ENDESC=b"},
        {"M  CTAG DENY\r\nsem descricao\r\n;", Estado::Negada, "M  CTAG DENY\r\nsem descricao\r\n;"},
        {"\r\n   M  CTAG DENY\r\n   EN=DDB   ENDESC=device busy\r\n;\r\n", Estado::Ocupada, ""},
        {"\r\n   M  CTAG DENY\r\n   EN=DDOF!!!!\r\n;\r\n", Estado::Ocupada, ""},
        {"\r\n   M  CTAG OTHER\r\n;\r\n", Estado::Desconhecida, ""},
    };
    for (const Caso& c : casos) {
        Resposta r = LerResposta(c.texto, "");
        EXPECT_EQ(r.Status, c.estado) << c.texto;
        EXPECT_EQ(r.Erro, c.erro) << c.texto;
        EXPECT_FALSE(r.TemTabela);
    }
}

TEST(Tl1Resposta, ListingsInOneOrSeveralBlocks) {
    const std::string tracos(40, '-');
    const std::string bloco1 = "   M  CTAG COMPLD\r\n   total_blocks=2\r\n   block_number=1\r\nTITULO\r\n" + tracos +
                               "\r\nONUID\tOperState\t\r\nFHTT1\tUP\t\r\nFHTT2\t\textra\tmais\r\n" + tracos + "\r\n>\r\n";
    const std::string bloco2 = "   M  CTAG COMPLD\r\n   block_number=2\r\nTITULO\r\n" + tracos + "\r\nONUID\tOperState\t\r\nFHTT3\tDOWN\r\n" +
                               tracos + "\r\n;\r\n";
    Resposta r = LerResposta(bloco1 + bloco2, "OperState");
    ASSERT_EQ(r.Status, Estado::Completa);
    ASSERT_TRUE(r.TemTabela);
    ASSERT_EQ(r.Dados.Colunas().size(), 2u);
    ASSERT_EQ(r.Dados.Linhas(), 3u);
    EXPECT_EQ(r.Dados.Texto(0, "ONUID"), "FHTT1");
    EXPECT_EQ(r.Dados.Texto(0, "OperState"), "UP");
    EXPECT_EQ(r.Dados.Texto(1, "OperState"), "");  // an empty piece between two tabs
    EXPECT_EQ(r.Dados.Texto(2, "ONUID"), "FHTT3");
    EXPECT_EQ(r.Linhas.back(), ";");

    Resposta semCabecalho = LerResposta("   M  CTAG COMPLD\r\n;\r\n", "OperState");
    EXPECT_EQ(semCabecalho.Status, Estado::Completa);
    EXPECT_FALSE(semCabecalho.TemTabela);
    EXPECT_TRUE(semCabecalho.Dados.Vazia());
}

}  // namespace
}  // namespace orvalis::tl1
