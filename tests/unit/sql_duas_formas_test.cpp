// Two-kind statements: body chosen by the connection's kind, macros filled with code-made values.
#include "common/sql_duas_formas.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

TEST(SqlDuasFormas, EachKindGetsItsOwnBodyAndTheCommonText) {
    const std::string texto = "select 1{IF Infx} from ansystem{fi}{IF MySQL} from t_nedevice{fi} -- fim";
    EXPECT_EQ(MontarSql(texto, TipoBancoXNM::Informix), "select 1 from ansystem -- fim");
    EXPECT_EQ(MontarSql(texto, TipoBancoXNM::MySQL), "select 1 from t_nedevice -- fim");
    // markers without regard to case, and the two bodies made from separate texts
    EXPECT_EQ(MontarSql("{if infx}a{FI}{If MYSQL}b{Fi}", TipoBancoXNM::MySQL), "b");
    EXPECT_EQ(MontarSql(DuasFormas("x", "y"), TipoBancoXNM::Informix), "\nx\n\n\n");
    EXPECT_EQ(MontarSql(DuasFormas("x", "y"), TipoBancoXNM::MySQL), "\n\ny\n\n");
}

TEST(SqlDuasFormas, UnbalancedBlocksAreRefused) {
    for (const char* errado : {"{IF Infx} a", "a {fi}", "{IF Infx}{IF MySQL}{fi}{fi}"})
        EXPECT_THROW(MontarSql(errado, TipoBancoXNM::Informix), std::invalid_argument) << errado;
}

TEST(SqlDuasFormas, MacrosTakeOnlyNumbersAndFixedText) {
    MacroSql condicao("where 1=1");
    condicao << LiteralSql(" and ONU.cneid in (") << 12 << LiteralSql(",") << 15LL << LiteralSql(")");
    MacrosSql m{{"condicoes", condicao}, {"tabela", LiteralSql("analarmhis")}, {"nivel", MacroSql::Numero(-1)}};
    EXPECT_EQ(MontarSql("select * from !tabela &Condicoes and x <> &nivel", TipoBancoXNM::MySQL, m),
              "select * from analarmhis where 1=1 and ONU.cneid in (12,15) and x <> -1");
    // quoted text, operators and words that merely contain & or ! are not macros
    EXPECT_EQ(MontarSql("select 'a&b !c', x & 1, y != 2, a||'!z' from t where q = '&tabela'''", TipoBancoXNM::Informix, m),
              "select 'a&b !c', x & 1, y != 2, a||'!z' from t where q = '&tabela'''");
    // a macro the code did not fill is an error, not an empty text
    EXPECT_THROW(MontarSql("select * from !outra", TipoBancoXNM::MySQL, m), std::invalid_argument);
    // only the chosen body's macros need values
    EXPECT_EQ(MontarSql("{IF Infx}&falta{fi}{IF MySQL}ok{fi}", TipoBancoXNM::MySQL), "ok");
}

}  // namespace
}  // namespace orvalis
