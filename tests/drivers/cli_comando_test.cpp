// The command-line codec byte by byte: templates filled in one pass, values refused by field.
#include "drivers/cli/comando.hpp"

#include <gtest/gtest.h>

namespace orvalis::cli {
namespace {

// The first argument of Numero, Palavra and Frase names the field and stays out of the built text;
// it matters in refusals. Frase accepts blanks and an empty value, which Palavra refuses in the
// next test.
TEST(CliComando, BuildsTheExactText) {
    struct Caso {
        const char* modelo;
        std::vector<Valor> valores;
        std::string esperado;
    };
    // "%%" gives one "%" and takes no value, so "100%% %s" needs a single entry. The last row sits
    // exactly on the length limit; one more character is refused in the next test.
    const Caso casos[] = {
        {"show rtt_value slot %d pon %d onu %d", {Numero("Slot", 1), Numero("Pon", 2), Numero("Onu", 3)},
         "show rtt_value slot 1 pon 2 onu 3"},
        {"show onu-authinfo phy-id %s", {Palavra("Serial", "FHTT1234abcd")}, "show onu-authinfo phy-id FHTT1234abcd"},
        {"show ngn_uplink_interface %s", {Frase("Nome", "voz sala 2")}, "show ngn_uplink_interface voz sala 2"},
        {"show ngn_uplink_interface %s", {Frase("Nome", "")}, "show ngn_uplink_interface "},
        {"set x %d", {Numero("Vlan", -1)}, "set x -1"},
        {"100%% %s", {Palavra("A", "b")}, "100% b"},
        {"terminal length 0", {}, "terminal length 0"},
        // one pass: a value that looks like a marker stays as it is
        {"a %s b %s", {Palavra("Um", "%s"), Palavra("Dois", "%d")}, "a %s b %d"},
        {"qinq %s [SVLAN]", {Palavra("Perfil", "[SVLAN]")}, "qinq [SVLAN] [SVLAN]"},
        // bytes above 127 (UTF-8 text) pass; the session encodes them in the OLT's code page
        {"name %s", {Palavra("Nome", "sal\xC3\xA3o")}, "name sal\xC3\xA3o"},
        {"pw %s", {Palavra("Senha", std::string(kTamanhoMaximoValor, 'x'))}, "pw " + std::string(kTamanhoMaximoValor, 'x')},
    };
    for (const Caso& c : casos) EXPECT_EQ(MontarComando(c.modelo, c.valores), c.esperado) << c.modelo;
}

TEST(CliComando, RefusesValuesThatChangeTheCommand) {
    struct Caso {
        Valor valor;
        std::string mensagem;
    };
    // The zero-byte value needs its explicit length of 3: built from the literal alone it would
    // end at the zero and become the valid "a".
    const Caso casos[] = {
        {Palavra("Serial", "FHTT1\rdelete onu 1"), "Valor recusado em Serial: contém quebra de linha"},
        {Frase("Nome", "a\nb"), "Valor recusado em Nome: contém quebra de linha"},
        {Palavra("Senha", std::string("a\0b", 3)), "Valor recusado em Senha: contém caractere de controle"},
        {Frase("Nome", "a\tb"), "Valor recusado em Nome: contém caractere de controle"},
        {Palavra("Login", "a\x1b[2J"), "Valor recusado em Login: contém caractere de controle"},
        {Palavra("Login", "a\x7f"), "Valor recusado em Login: contém caractere de controle"},
        {Palavra("Senha", "ab?"), "Valor recusado em Senha: contém \"?\""},
        {Palavra("Login", "joao silva"), "Valor recusado em Login: contém espaço"},
        {Palavra("Login", ""), "Valor recusado em Login: vazio"},
        {Frase("Nome", std::string(kTamanhoMaximoValor + 1, 'x')), "Valor recusado em Nome: mais de 255 caracteres"},
    };
    for (const Caso& c : casos) {
        try {
            // The template suits both Palavra and Frase, so an exception here comes from the value
            // and not from a mismatched marker.
            MontarComando("set x %s y", {c.valor});
            // Reached when nothing was thrown. ADD_FAILURE records the failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted: " << c.mensagem;
        } catch (const ErroValor& e) {
            EXPECT_EQ(e.what(), c.mensagem);
            EXPECT_EQ(e.Campo, c.valor.campo());
        }
    }
}

// Values must match the markers in number and in kind: %d takes a Numero, %s a Palavra. An unknown
// marker and a "%" at the end throw as well.
TEST(CliComando, TemplateFaultsAreProgrammingErrors) {
    EXPECT_THROW(MontarComando("a %d", {}), std::logic_error);
    // A surplus value is an error too, not silently dropped.
    EXPECT_THROW(MontarComando("a", {Numero("X", 1)}), std::logic_error);
    EXPECT_THROW(MontarComando("a %d", {Palavra("X", "1")}), std::logic_error);
    EXPECT_THROW(MontarComando("a %s", {Numero("X", 1)}), std::logic_error);
    EXPECT_THROW(MontarComando("a %x", {Numero("X", 1)}), std::logic_error);
    EXPECT_THROW(MontarComando("a %", {}), std::logic_error);
}

// ConferirLinha checks a finished line, so blanks and backslashes pass while a carriage return or
// line feed throws ErroValor.
TEST(CliComando, WholeLines) {
    EXPECT_NO_THROW(ConferirLinha("comando", "show card"));
    EXPECT_NO_THROW(ConferirLinha("diretório", "onu\\lan"));
    EXPECT_THROW(ConferirLinha("comando", "show card\rreboot"), ErroValor);
    EXPECT_THROW(ConferirLinha("diretório", "onu\nlan"), ErroValor);
}

}  // namespace
}  // namespace orvalis::cli
