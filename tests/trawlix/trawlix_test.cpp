// The walk tool as a program: command line, checks, output modes and walks against net-snmp's
// agent on 127.0.0.1.
#include "support/agente_repetidor.hpp"
#include "support/contar.hpp"
#include "support/agente_snmp.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace orvalis {
namespace {

// Both output streams of one run as a single text, with its exit code.
struct Saida {
    std::string texto;
    int codigo;
};

// Runs the tool through the shell with stderr joined to stdout, so one text holds values and
// messages together. The arguments go into the command line as they are: a caller must quote what
// the shell would expand or split.
Saida Rodar(const std::string& argumentos) {
    Saida s;
    FILE* p = ::popen((std::string(TRAWLIX_BIN) + " " + argumentos + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.texto.append(buf, n);
    // pclose waits for the child, so the pipe is read to its end first; a child blocked on a full
    // pipe would otherwise never finish.
    int st = ::pclose(p);
    // Exit statuses run from 0 to 255, so -1 marks a command that did not exit normally and cannot
    // match an expected code.
    s.codigo = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return s;
}

using teste::Contar;

// Held without a leading dot. The tool prints OIDs with one, so expected lines put "." in front.
const std::string kX = teste::AgenteSnmp::kTabela;

// One agent with 300 rows serves the whole suite: it starts before the first test and is deleted
// after the last. The exact counts and last values below depend on that number, so changing it
// means changing them too.
class Trawlix : public ::testing::Test {
protected:
    static void SetUpTestSuite() { agente = new teste::AgenteSnmp(300); }
    static void TearDownTestSuite() { delete agente; }
    static inline teste::AgenteSnmp* agente = nullptr;
    // Gives no version: a test that adds no -v gets a version 1 walk, which VersionsAndModes
    // relies on for its noSuchName check.
    std::string Alvo() const { return "-r:127.0.0.1 -p:" + std::to_string(agente->Porta()) + " -c:public"; }
};

TEST_F(Trawlix, HelpAndExitCodes) {
    Saida s = Rodar("");
    EXPECT_EQ(s.codigo, 1);
    EXPECT_NE(s.texto.find("Description:\n"), std::string::npos);
    EXPECT_NE(s.texto.find("Usage:"), std::string::npos);
    for (const char* pedido : {"-?", "-h", "/?", "-H", "/h", "/H"}) {
        // The quotes keep the shell from treating "?" as a file name pattern, which could turn /?
        // into the name of a directory.
        Saida h = Rodar(std::string("'") + pedido + "'");
        EXPECT_EQ(h.codigo, 0) << pedido;
        EXPECT_NE(h.texto.find("Examples:"), std::string::npos) << pedido;
    }
}

TEST_F(Trawlix, OptionChecksAndTheirMessages) {
    struct Caso {
        std::string args, mensagem;
    };
    // Each message is searched for inside the output, so an entry without a final newline checks
    // just the beginning of the line.
    const Caso casos[] = {
        {"-r:127.0.0.1 -v:4", "%Invalid parameter: SNMP Version (-v). Possible: 1, 2c, or 3.\n"},
        {"-r:127.0.0.1 -p:0161", "%Invalid parameter: remote port (-p). Must be number 1-65536.\n"},
        {"-r:127.0.0.1 -p:+161", "%Invalid parameter: remote port (-p). Must be number 1-65536.\n"},
        {"-r:127.0.0.1 -p:70000", "%Invalid parameter: remote port (-p). Must be number 1-65536.\n"},
        {"-r:127.0.0.1 -p:65536", "%Invalid parameter: remote port (-p). Must be number 1-65536.\n"},
        {"-r:127.0.0.1 -t:601", "%Invalid parameter: SNMP timeout (-t). Must be number 1-600.\n"},
        {"-r:127.0.0.1 -T:0", "%Invalid parameter: SNMP timeout (-t). Must be number 1-600.\n"},
        {"-r", "%Invalid parameter: name or address of remote host (-r).\n"},
        {"-r:" + std::string(70, 'a'),  // a label no resolver can send: no lookup leaves the machine
          "%Invalid parameter: name or address of remote host (-r).\n"},
        {"-r: -q", "%Wrong parameter (will be ignored): -r:\n%Obligatory parameter 'r' is missed. (Name or address of remote host)\n"},
        {"-r:127.0.0.1 -ap:sha2", "%Invalid parameter: authentication protocol (-ap). Possible: MD5 or SHA.\n"},
        {"-r:127.0.0.1 -pp:blowfish", "%Invalid parameter: privacy protocol (-pp). Possible: DES, IDEA, AES128, AES192, or AES256.\n"},
        {"-r:127.0.0.1 -pp:IDEA", "%Invalid parameter: privacy protocol (-pp). IDEA and 3DES are not available in this build"},
        {"-r:127.0.0.1 -os:1..3", "%Invalid parameter: first object identifier (OID) (-os).\n"},
        {"-r:127.0.0.1 -op:abc", "%Invalid parameter: last object identifier (OID) (-op).\n"},
        // checks run in alphabetical order of the option names: -ap before -v
        {"-r:127.0.0.1 -v:9 -ap:x", "%Invalid parameter: authentication protocol (-ap)."},
    };
    for (const Caso& c : casos) {
        Saida s = Rodar(c.args);
        EXPECT_EQ(s.codigo, 1) << c.args;
        EXPECT_NE(s.texto.find(c.mensagem), std::string::npos) << c.args << "\n" << s.texto;
        // A refused option must end the run before any variable is printed.
        EXPECT_EQ(s.texto.find("OID="), std::string::npos);
    }
}

TEST_F(Trawlix, VersionsAndModes) {
    // -v:2 and -v:2c both walk with GETBULK: the end of the view ends the walk without a v1 error
    for (const char* v : {"-v:2", "-v:2c", "-V:2C"}) {
        Saida s = Rodar(Alvo() + " " + v + " -os:" + kX + ".1.2");
        EXPECT_EQ(s.codigo, 0);
        // 300 values of column 2 and then the single variable .1.3.1, the last in the view: 301
        // lines.
        EXPECT_EQ(Contar(s.texto, "OID="), 301u) << v;
        EXPECT_NE(s.texto.find("Total: 301\n"), std::string::npos);
        EXPECT_EQ(s.texto.find("noSuchName"), std::string::npos);
    }
    // The walk begins after the given OID, so .1.2.299 yields 300 first. Version 1 has no
    // end-of-view value and reports the end as an error, hence the message after the last line.
    Saida v1 = Rodar(Alvo() + " -os:" + kX + ".1.2.299");
    EXPECT_NE(v1.texto.find("OID=.1.3.6.1.4.1.5875.800.3.1.2.300, Type=Integer, Value=3000\n"), std::string::npos);
    EXPECT_NE(v1.texto.find("%Failed to get value of SNMP variable. Variable does not exist (noSuchName(2))\n"), std::string::npos);

    // a leading dot selects the same start
    EXPECT_EQ(Rodar(Alvo() + " -v:2 -os:." + kX + ".1.1.5 -q").texto, Rodar(Alvo() + " -v:2 -os:" + kX + ".1.1.5 -q").texto);

    Saida csv = Rodar(Alvo() + " -v:2 -csv -os:" + kX + ".1.2.299");
    // The whole text is compared, so a banner or total in CSV mode would fail here. The last field
    // is empty because .1.3.1 holds an empty string.
    EXPECT_EQ(csv.texto, "." + kX + ".1.2.300,Integer,3000\n." + kX + ".1.3.1,OctetString,\n");
    Saida q = Rodar(Alvo() + " -v:2 -q -os:" + kX + ".1.2.299");
    // Quiet mode prints bare values; the second, blank line is the empty string of .1.3.1.
    EXPECT_EQ(q.texto, "3000\n\n");
    // a flag given a value is a wrong parameter and does not make the run quiet
    Saida q1 = Rodar(Alvo() + " -v:2 -q:1 -os:" + kX + ".1.2.299");
    EXPECT_NE(q1.texto.find("%Wrong parameter (will be ignored): -q:1\n"), std::string::npos);
    EXPECT_NE(q1.texto.find("Trawlix v1.01"), std::string::npos);
    EXPECT_NE(q1.texto.find("Total: 2"), std::string::npos);
    // 600 is the highest timeout accepted; the option checks above refuse 601.
    EXPECT_EQ(Rodar(Alvo() + " -t:600 -v:2 -q -os:" + kX + ".1.3").codigo, 0);
}

TEST_F(Trawlix, LastOidBoundsTheWalk) {
    Saida s = Rodar(Alvo() + " -v:2 -os:" + kX + ".1.1 -op:" + kX + ".1.2");
    // .1.2.1 sorts after the bound .1.2, so the walk keeps the 300 rows of column 1 and nothing of
    // column 2. The second count proves that none of the lines comes from elsewhere.
    EXPECT_EQ(Contar(s.texto, "OID="), 300u);
    EXPECT_EQ(Contar(s.texto, "OID=." + kX + ".1.1."), 300u);
    // on a pipe the lines wait in the tool's buffer; the total (a message) still comes after them
    ASSERT_NE(s.texto.find("Total: 300\n"), std::string::npos);
    EXPECT_LT(s.texto.rfind("OID="), s.texto.find("Total: 300\n"));
    // a variable equal to the last OID is still printed
    Saida igual = Rodar(Alvo() + " -v:2 -q -os:" + kX + ".1.1.1 -op:" + kX + ".1.1.3");
    // The start is exclusive and the bound inclusive: from 1 to 3 the rows printed are 2 and 3.
    EXPECT_EQ(igual.texto, "ONU-2\nONU-3\n");
}

TEST_F(Trawlix, EndOfViewAtOnceGivesNoLines) {
    // This start sorts after the whole table. An empty walk is still a success, and no total is
    // printed for it.
    Saida s = Rodar(Alvo() + " -v:2 -os:1.3.6.1.4.1.5875.800.4");
    EXPECT_EQ(s.codigo, 0);
    EXPECT_EQ(s.texto.find("OID="), std::string::npos);
    EXPECT_EQ(s.texto.find("Total"), std::string::npos);
}

TEST_F(Trawlix, Snmpv3WithShaAndAes) {
    // Leaves out -aw, so that each run below can give its own authentication password.
    const std::string v3 = "-r:127.0.0.1 -p:" + std::to_string(agente->Porta()) + " -v:3 -sn:trawl -ap:SHA -pp:aes128 -pw:privpass123";
    Saida ok = Rodar(v3 + " -aw:authpass123 -q -os:" + kX + ".1.1.298");
    // Two lines of 8 characters make the 16 compared. The walk runs on into the next column after
    // row 300, so the rest is left unchecked.
    EXPECT_EQ(ok.texto.substr(0, 16), "ONU-299\nONU-300\n");
    Saida errada = Rodar(v3 + " -aw:senhaerrada -q -os:" + kX);
    // A report from the agent is printed as a message but does not change the exit code.
    EXPECT_EQ(errada.codigo, 0);
    EXPECT_EQ(errada.texto, "%Received a report pdu from remote host: Authentication failure (SNMPv3)\n");
    Saida usuario = Rodar("-r:127.0.0.1 -p:" + std::to_string(agente->Porta()) + " -v:3 -sn:ninguem -q");
    EXPECT_EQ(usuario.texto, "%Received a report pdu from remote host: Unknown SecurityName (SNMPv3)\n");
}

TEST(TrawlixAgenteQuebrado, AnAgentThatDoesNotAdvanceEndsTheWalk) {
    {
        teste::AgenteRepetidor repetidor(false);
        Saida s = Rodar("-r:127.0.0.1 -p:" + std::to_string(repetidor.Porta()) + " -v:2 -c:public -t:2 -os:" + kX + ".1.1.1");
        EXPECT_EQ(s.codigo, 0);
        EXPECT_NE(s.texto.find("%Remote host answered an OID that does not advance the walk (." + kX + ".1.1.1); walk stopped.\n"),
                  std::string::npos)
            << s.texto;
        // A single request proves that the walk stops at the first answer repeating its own OID;
        // asking again from there would loop without end.
        EXPECT_EQ(repetidor.Pedidos(), 1);
    }
    // The other kind of broken answer: no usable variable at all, which must also stop the walk
    // after one request.
    teste::AgenteRepetidor invalidas(true);
    Saida s = Rodar("-r:127.0.0.1 -p:" + std::to_string(invalidas.Porta()) + " -v:2 -c:public -t:2 -q");
    EXPECT_EQ(s.texto, "%Remote host answered no valid variable; walk stopped.\n");
    EXPECT_EQ(invalidas.Pedidos(), 1);
}

TEST_F(Trawlix, SilentHostTimesOut) {
    // Nothing is meant to answer on this port; -t:1 keeps the wait short.
    Saida s = Rodar("-r:127.0.0.1 -p:" + std::to_string(teste::PortaUdpLivre()) + " -t:1 -v:2 -q");
    EXPECT_EQ(s.codigo, 0);
    EXPECT_EQ(s.texto, "%Failed to get value of SNMP variable. Timeout.\n");
}

}  // namespace
}  // namespace orvalis

namespace orvalis {
namespace {

TEST(TrawlixTexto, NulPaddingIsDroppedOtherUnprintableBytesStayHex) {
    const std::string x = "." + kX + ".2.1.";
    struct Caso {
        std::string bytes, impresso;
    };
    const Caso casos[] = {
        {"0x52503130303000000000", "RP1000"},       // padded version string
        {"0x4142", "AB"},                            // plain text stays text
        {"0x0000", ""},                              // nothing but padding
        {"0x41000042", "41 00 00 42 "},              // a NUL inside the text: net-snmp's hex form as before
        {"0x0141420000", "01 41 42 00 00 "},         // another control byte: hex, padding included
    };
    std::string variaveis;
    // Instances count from 1, so the first case becomes .2.1.1 with its bytes in hex. Ascending
    // numbers make the walk return the cases in array order.
    for (size_t i = 0; i < std::size(casos); ++i) variaveis += x + std::to_string(i + 1) + " octet_str " + casos[i].bytes + "\n";
    teste::AgenteSnmp agente(variaveis);
    Saida s = Rodar("-r:127.0.0.1 -p:" + std::to_string(agente.Porta()) + " -v:2 -c:public -csv -os:" + kX + ".2");
    std::string esperado;
    // Built with the same numbering as the agent's variables, so a dropped or reordered line fails
    // the comparison.
    for (size_t i = 0; i < std::size(casos); ++i) esperado += x + std::to_string(i + 1) + ",OctetString," + casos[i].impresso + "\n";
    EXPECT_EQ(s.texto, esperado);
    EXPECT_NE(Rodar("-?").texto.find("padded at its end with NUL bytes"), std::string::npos);
}

}  // namespace
}  // namespace orvalis
