// The TL1 reply parser on exact texts: completion, how the reply ended, and listings.
#include "drivers/tl1/resposta.hpp"

#include <gtest/gtest.h>

namespace orvalis::tl1 {
namespace {

using Estado = Resposta::Estado;

// An empty second argument asks for no listing, so TemTabela has to stay false in each case,
// denials and incomplete texts included.
TEST(Tl1Resposta, StatusAndErrorText) {
    struct Caso {
        std::string texto;
        Estado estado;
        std::string erro;
    };
    // A denial reports its last detail line with the leading blanks kept: EADD=a followed by EN=X
    // ENDESC=b yields the second line. When no line carries such a field, the whole text becomes
    // the error. The busy codes leave the error empty, so a caller must look at the status to tell
    // them apart.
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
        {"\r\n   M  CTAG OTHER\r\n;\r\n", Estado::Desconhecida, "Resposta TL1 não reconhecida: M CTAG OTHER"},
    };
    for (const Caso& c : casos) {
        Resposta r = LerResposta(c.texto, "");
        EXPECT_EQ(r.Status, c.estado) << c.texto;
        EXPECT_EQ(r.Erro, c.erro) << c.texto;
        EXPECT_FALSE(r.TemTabela);
    }
}

TEST(Tl1Resposta, TheReplyAmongWhatElseArrives) {
    // The alarm ends with its own ";" line, so that line alone cannot mark the end of a reply. It
    // counts only inside a block whose response line carries the awaited CTAG.
    const std::string alarme = "\r\n\n   SID 2026-12-14\r\n*C 5 REPT ALM ONU\r\n   \"LOS\"\r\n;\r\n";
    const std::string reply = "\r\n\n   SID 2026-12-14\r\nM  CTAG COMPLD\r\n   EN=0\r\n;";
    struct Caso {
        std::string texto;
        bool completo;
        size_t blocos;  // response lines in the reply, when complete
    };
    const Caso casos[] = {
        {reply, true, 1},
        {reply + "\r\n\r\n", true, 1},
        {reply + "  \t\r\n<", true, 1},
        {reply + "\r\n\r\n< ", true, 1},
        {alarme, false, 0},
        {alarme + reply, true, 1},
        {"\r\nIP CTAG\r\n<" + reply, true, 1},
        {"\r\nIP CTAG\r\n<", false, 0},
        {"\r\n\n   SID\r\nA  6 REPT EVT ONU\r\n;" + reply, true, 1},
        {"\r\nM  C7 COMPLD\r\n;\r\n", false, 0},                     // another command's reply
        {"\r\nM  CTAG COMPLD\r\n   EN=0;\r\n", false, 0},           // ";" inside a line ends nothing
        {"M  CTAG COMPLD\r\n>\r\n" + alarme + "M  CTAG COMPLD\r\n;", true, 2},  // an alarm between blocks
    };
    for (const Caso& c : casos) {
        Quadro q = EnquadrarResposta(c.texto, "CTAG");
        EXPECT_EQ(q.Completo, c.completo) << c.texto;
        // Only the Completo flag is checked for unfinished texts; the lines gathered so far are
        // left unspecified, and back() below needs at least one line.
        if (!c.completo) continue;
        EXPECT_EQ(q.Linhas.back(), ";") << c.texto;
        size_t blocos = 0;
        for (const auto& l : q.Linhas) {
            // The comparison adds 0 or 1 and expects the line without its CR LF. The reply split
            // by an alarm must count 2, with nothing of the alarm left between its blocks.
            blocos += l == "M  CTAG COMPLD";
            EXPECT_EQ(l.find("REPT"), std::string::npos) << c.texto;
            EXPECT_EQ(l.find("IP CTAG"), std::string::npos) << c.texto;
        }
        EXPECT_EQ(blocos, c.blocos) << c.texto;
    }
    // The CTAG is the fourth field between colons: LST-ONU, an empty field, OLTID=1, then C9.
    // "X::;" has no fourth field, so the default CTAG is used.
    EXPECT_EQ(CtagDoComando("LST-ONU::OLTID=1:C9::;"), "C9");
    EXPECT_EQ(CtagDoComando("SHAKEHAND:::CTAG::;"), "CTAG");
    EXPECT_EQ(CtagDoComando("X::;"), "CTAG");
}

TEST(Tl1Resposta, FramedPieceByPieceAsAtOnce) {
    // every cut, including between CR and LF and inside the response line, frames the same
    const std::string alarme = "\r\n\n   SID\r\n*C 5 REPT ALM ONU\r\n;\r\n";
    const std::string textos[] = {
        "\r\n\n   SID 2026-12-14\r\nM  CTAG COMPLD\r\n   EN=0\r\n;",
        "\r\nIP CTAG\r\n<\r\nM  CTAG COMPLD\r\n\r\n;\r\n\r\n<",
        "M  CTAG COMPLD\r\n>\r\n" + alarme + "M  CTAG COMPLD\n   a\tb\r;\r",
        "\r\nM  C7 COMPLD\r\n;\r\n\r\nM  CTAG DENY\r\n   EN=1\r\n;\r\n",
        alarme + "\r\nM  CTAG COMPLD\r\n   EN=0;\r\n",  // incomplete
    };
    for (const std::string& texto : textos) {
        // Framing the text in one call gives the reference, so the incomplete text is compared as
        // well, without a separate expected value.
        const Quadro inteiro = EnquadrarResposta(texto, "CTAG");
        // Step 1 separates each CR from its LF, while 1460 is longer than any of these texts and
        // delivers them in a single piece.
        for (size_t passo : {1, 2, 3, 7, 1460}) {
            Enquadrador e("CTAG");
            // A new Enquadrador is needed for each step because it accumulates what it receives.
            // The last piece may be shorter, as substr stops at the end of the text.
            for (size_t i = 0; i < texto.size(); i += passo) e.Acrescentar(std::string_view(texto).substr(i, passo));
            Quadro q = e.Resultado();
            EXPECT_EQ(q.Completo, inteiro.Completo) << passo << ": " << texto;
            EXPECT_EQ(q.Linhas, inteiro.Linhas) << passo << ": " << texto;
        }
    }
}

TEST(Tl1Resposta, ListingsInOneOrSeveralBlocks) {
    const std::string tracos(40, '-');
    const std::string bloco1 = "   M  CTAG COMPLD\r\n   total_blocks=2\r\n   block_number=1\r\nTITULO\r\n" + tracos +
                               "\r\nONUID\tOperState\t\r\nFHTT1\tUP\t\r\nFHTT2\t\textra\tmais\r\n" + tracos + "\r\n>\r\n";
    // The second block repeats the title and the header, which must not become rows; its ";" ends
    // the reply where the first block's ">" announced more.
    const std::string bloco2 = "   M  CTAG COMPLD\r\n   block_number=2\r\nTITULO\r\n" + tracos + "\r\nONUID\tOperState\t\r\nFHTT3\tDOWN\r\n" +
                               tracos + "\r\n;\r\n";
    Resposta r = LerResposta(bloco1 + bloco2, "OperState");
    ASSERT_EQ(r.Status, Estado::Completa);
    ASSERT_TRUE(r.TemTabela);
    // The header ends with a tab, which must not create a third column. The FHTT2 row has four
    // pieces, and those beyond the two columns are dropped.
    ASSERT_EQ(r.Dados.Colunas().size(), 2u);
    ASSERT_EQ(r.Dados.Linhas(), 3u);
    EXPECT_EQ(r.Dados.Texto(0, "ONUID"), "FHTT1");
    EXPECT_EQ(r.Dados.Texto(0, "OperState"), "UP");
    EXPECT_EQ(r.Dados.Texto(1, "OperState"), "");  // an empty piece between two tabs
    EXPECT_EQ(r.Dados.Texto(2, "ONUID"), "FHTT3");
    EXPECT_EQ(r.Linhas.back(), ";");

    // A completed reply without the requested header is still a success; TemTabela is what tells
    // it from a listing that was found.
    Resposta semCabecalho = LerResposta("   M  CTAG COMPLD\r\n;\r\n", "OperState");
    EXPECT_EQ(semCabecalho.Status, Estado::Completa);
    EXPECT_FALSE(semCabecalho.TemTabela);
    EXPECT_TRUE(semCabecalho.Dados.Vazia());
}

}  // namespace
}  // namespace orvalis::tl1
