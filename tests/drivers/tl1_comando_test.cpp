// The TL1 command codec byte by byte: one-pass placeholders and values refused by field.
#include "drivers/tl1/comando.hpp"

#include <gtest/gtest.h>

namespace orvalis::tl1 {
namespace {

TEST(Tl1Comando, BuildsTheExactText) {
    struct Caso {
        const char* modelo;
        std::vector<Valor> valores;
        std::string esperado;
    };
    const Caso casos[] = {
        {"DEL-ONU::OLTID=[OLT],PONID=NA-NA-[SLOT]-[PON]:CTAG::AUTHTYPE=MAC,ONUID=[SERIAL];",
         {Texto("OLT", "127.0.0.1"), Numero("SLOT", 1), Numero("PON", 16), Texto("SERIAL", "FHTT0001")},
         "DEL-ONU::OLTID=127.0.0.1,PONID=NA-NA-1-16:CTAG::AUTHTYPE=MAC,ONUID=FHTT0001;"},
        // a placeholder used twice takes the same value; one without a value stays as written
        {"A::X=[IP],Y=[IP],Z=[OLT];", {Texto("IP", "1.2.3.4")}, "A::X=1.2.3.4,Y=1.2.3.4,Z=[OLT];"},
        // blanks, dots, slashes, "!" and empty texts are plain data
        {"B::N=[N],M=[M],K=[K];", {Texto("N", "cliente 7"), Texto("M", "b/g/n"), Texto("K", "")}, "B::N=cliente 7,M=b/g/n,K=;"},
        {"C::V=[V];", {Numero("V", -5)}, "C::V=-5;"},
        // placeholder names are exact: another letter case is text
        {"D::[olt];", {Texto("OLT", "x")}, "D::[olt];"},
        {"E::[SLOT-[PON];", {Numero("PON", 2)}, "E::[SLOT-[PON];"},
        {"F::N=[N];", {Texto("N", "sal\xC3\xA3o")}, "F::N=sal\xC3\xA3o;"},
        {"G:::CTAG::;", {}, "G:::CTAG::;"},
    };
    for (const Caso& c : casos) EXPECT_EQ(MontarComando(c.modelo, c.valores), c.esperado) << c.modelo;
}

TEST(Tl1Comando, RefusesTl1SyntaxInValues) {
    struct Caso {
        std::string texto, motivo;
    };
    const Caso casos[] = {
        {"x;DEL-ONU::OLTID=127.9.9.9;", "contém \";\""},
        {"a:b", "contém \":\""},
        {"a,b", "contém \",\""},
        {"a=b", "contém \"=\""},
        {"[OLT]", "contém \"[\""},
        {"a]", "contém \"]\""},
        {"a\"b", "contém \"\"\""},
        {"a\\b", "contém \"\\\""},
        {"a\rb", "contém caractere de controle"},
        {"a\nb", "contém caractere de controle"},
        {std::string("a\0b", 3), "contém caractere de controle"},
        {"a\x7f", "contém caractere de controle"},
        {std::string(kTamanhoMaximoValor + 1, 'x'), "mais de 255 caracteres"},
    };
    for (const Caso& c : casos) {
        try {
            MontarComando("A::N=[NOME];", {Texto("NOME", c.texto)});
            ADD_FAILURE() << "accepted: " << c.texto;
        } catch (const ErroValor& e) {
            EXPECT_EQ(e.what(), "Valor recusado em NOME: " + c.motivo);
            EXPECT_EQ(e.Campo, "NOME");
        }
    }
    // a refused value is refused even where the template does not use it
    EXPECT_THROW(MontarComando("A::;", {Texto("X", "a;b")}), ErroValor);
    EXPECT_EQ(MontarComando("A::N=[N];", {Texto("N", std::string(kTamanhoMaximoValor, 'x'))}),
              "A::N=" + std::string(kTamanhoMaximoValor, 'x') + ";");
}

}  // namespace
}  // namespace orvalis::tl1
