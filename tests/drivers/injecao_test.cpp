// Values that would change a device command, through every driver that sends one: each is
// refused with the field named in the error, and the device receives nothing at all.
#include "drivers/cli/cli.hpp"
#include "drivers/tl1/onu_tl1.hpp"
#include "drivers/tl1/tl1.hpp"
#include "sim/cli_sim.hpp"
#include "sim/tl1_sim.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orvalis {
namespace {

// Drives the TL1 and CLI drivers against in-process simulators that record what reaches them, and
// compares that record before and after a refused value. Tables pair a value, or an operation
// wrapped in a lambda, with the error expected, and a loop runs them one by one. Where commands
// are tested, both sessions log in first so that login lines are already in the record; where
// connection data is tested, no login comes first and the record must stay empty. Accepted values
// then show that the checks do not refuse too much. The last test bounds a login dialogue that
// keeps asking.
TEST(Injecao, ValuesThatWouldChangeTheCommandNeverReachTheDevice) {
    sim::SimuladorTL1 simTl1;
    sim::SimuladorCLI simCli;
    tl1::TTL1 t;
    t.DadosConexao = {"127.0.0.1", simTl1.Porta(), "tl1", "pw", "127.0.0.31"};
    cli::TCLI c;
    c.DadosConexao = {"127.0.0.1", simCli.Porta(), "admin", "adminpw", "enablepw"};
    std::string erro;
    ASSERT_TRUE(t.TestaConexao(erro)) << erro;
    ASSERT_TRUE(c.TestaConexao(erro)) << erro;
    Tabela tab;

    struct Caso {
        const char* descricao;
        std::function<bool()> operacao;  // false = refused; the error text lands in `erro`
        std::string campo;
    };
    // Everything but the SSID and the key is fixed, so the field named in the error can only
    // change with those two.
    auto wifi = [&](const std::string& ssid, const std::string& senha) {
        return t.Onu->WIFI.Configurar(1, 2, "FHTT1", true, false, 1, 6, 100, ssid, senha, "b/g/n", "WPA2PSK", "AES", erro);
    };
    // The first argument of cli::Palavra is the field name that comes back in the error, hence
    // "Serial" as the expected field in the cases that use this lambda.
    auto cliSerial = [&](const std::string& serial) {
        bool ok = c.ExecutaComando("onu", "show onu-authinfo phy-id %s", {cli::Palavra("Serial", serial)}, 2000);
        erro = c.LastError;
        return ok;
    };
    const Caso casos[] = {
        {"TL1 name with a second command",
         [&] { return t.Onu->Autorizar(1, 2, "FHTT1", "HG6245D", "x;DEL-ONU::OLTID=127.0.0.99,PONID=NA-NA-1-1:CTAG::AUTHTYPE=MAC,ONUID=FHTT2;", erro); },
         "NOME"},
        {"TL1 serial naming the OLT placeholder", [&] { return t.Onu->Desautorizar(1, 2, "[OLT]", erro); }, "SERIAL"},
        {"TL1 SSID naming the key placeholder", [&] { return wifi("rede[SENHA]", "segredo12"); }, "SSID"},
        {"TL1 key with a colon", [&] { return wifi("rede", "a:b"); }, "SENHA"},
        {"TL1 model with a comma", [&] { return t.Onu->Autorizar(1, 2, "FHTT1", "HG,AUTHTYPE=LOID", "n", erro); }, "MODELO"},
        {"TL1 web user with an equals sign",
         [&] { return t.Onu->Usuarios.Configurar(1, 2, "FHTT1", "admin,WEBPASSWORD=x", "pw", erro); }, "USUARIO"},
        {"TL1 IP with a quote",
         [&] { return t.Onu->Lan.Configurar(1, 2, "FHTT1", "1.1.1.1\"", "255.0.0.0", "", "", "", "", true, erro); }, "IP"},
        {"TL1 serial with a backslash", [&] { return t.Onu->Reboot(1, 2, "FHTT\\1", erro); }, "SERIAL"},
        {"TL1 serial with a line break", [&] { return t.Onu->Wan.Listar(1, 2, "FHTT1\r\nLOGOUT:::CTAG::;", tab, erro); }, "SERIAL"},
        {"TL1 name with a control character", [&] { return t.Onu->Autorizar(1, 2, "FHTT1", "HG", "a\x01", erro); }, "NOME"},
        {"TL1 WAN listing with a semicolon", [&] { bool ok = t.ListarWAN(1, 2, "S;"); erro = t.LastErro(); return ok; }, "SERIAL"},
        {"CLI serial with CR", [&] { return cliSerial("FHTT1\rreboot"); }, "Serial"},
        {"CLI serial with LF", [&] { return cliSerial("FHTT1\nreboot"); }, "Serial"},
        {"CLI serial with a control character", [&] { return cliSerial("FHTT1\x03"); }, "Serial"},
        {"CLI serial with a blank", [&] { return cliSerial("FHTT1 reboot"); }, "Serial"},
        {"CLI whole command with a line break",
         [&] { bool ok = c.ExecutaComando("onu", "show onu\rreboot", 2000); erro = c.LastError; return ok; }, "comando"},
        {"CLI directory with a line break",
         [&] { bool ok = c.ExecutaComando("onu\rreboot", "show onu", 2000); erro = c.LastError; return ok; }, "diretório"},
    };
    // The counts are taken again for each case, so a case that does send something fails alone and
    // does not make the later ones fail with it.
    for (const Caso& k : casos) {
        const size_t tl1Antes = simTl1.Recebidos().size(), cliAntes = simCli.Linhas().size();
        // Without this, the text left by the previous case could satisfy the check when an
        // operation fails without setting an error; several cases in a row expect the same field.
        erro.clear();
        EXPECT_FALSE(k.operacao()) << k.descricao;
        // rfind with position 0 can match only at the start, so this tests a prefix such as "Valor
        // recusado em SERIAL: ". The reason that follows is left open here.
        EXPECT_EQ(erro.rfind("Valor recusado em " + k.campo + ": ", 0), 0u) << k.descricao << ": " << erro;
        EXPECT_EQ(simTl1.Recebidos().size(), tl1Antes) << k.descricao;
        EXPECT_EQ(simCli.Linhas().size(), cliAntes) << k.descricao;
    }
    for (const auto& r : simTl1.Recebidos()) EXPECT_EQ(r.find("127.0.0.99"), std::string::npos) << r;
    // the same sessions still work with sound values
    EXPECT_TRUE(t.Onu->Desautorizar(1, 2, "FHTT1", erro)) << erro;
    // The OLTID is the last item of DadosConexao, and the arguments 1 and 2 become the end of the
    // PONID, NA-NA-1-2.
    EXPECT_EQ(simTl1.Recebidos().back(), "DEL-ONU::OLTID=127.0.0.31,PONID=NA-NA-1-2:CTAG::AUTHTYPE=MAC,ONUID=FHTT1;");
}

// There is no TestaConexao here: the session is still closed when Reboot is called, so a refusal
// has to come before the login as well as before the command. An empty record proves both.
TEST(Injecao, ConnectionDataIsCheckedToo) {
    sim::SimuladorTL1 simTl1;
    tl1::TTL1 t;
    std::string erro;
    struct Caso {
        tl1::TDadosConexaoTL1 dados;
        std::string campo;
    };
    // In the last case the user and password are sound and only the OLT identifier is bad, yet not
    // even the login may be sent.
    const Caso casos[] = {
        {{"127.0.0.1", simTl1.Porta(), "tl1", "pw;DEL-ONU::;", "127.0.0.31"}, "PWD"},
        {{"127.0.0.1", simTl1.Porta(), "tl1,x=y", "pw", "127.0.0.31"}, "UN"},
        {{"127.0.0.1", simTl1.Porta(), "tl1", "pw", "127.0.0.31,PONID=X"}, "OLT"},
    };
    for (const Caso& c : casos) {
        t.DadosConexao = c.dados;
        EXPECT_FALSE(t.Onu->Reboot(1, 1, "FHTT1", erro));
        // erro is not cleared between these cases, but each one expects a different field, so text
        // left by the one before cannot pass.
        EXPECT_EQ(erro.rfind("Valor recusado em " + c.campo + ": ", 0), 0u) << erro;
        EXPECT_TRUE(simTl1.Recebidos().empty());
    }
}

// A character the device's code page lacks would reach the device as "?" (the command line's
// help key, mid-line) or as another byte: each value is written in the code page first and
// refused, naming its field, when it cannot be; the bytes it becomes are what is checked.
TEST(Injecao, ValuesAreCheckedInTheBytesTheDeviceReceives) {
    sim::SimuladorTL1 simTl1;
    sim::SimuladorCLI simCli;
    tl1::TTL1 t;
    t.DadosConexao = {"127.0.0.1", simTl1.Porta(), "tl1", "pw", "127.0.0.31"};
    cli::TCLI c;
    c.DadosConexao = {"127.0.0.1", simCli.Porta(), "admin", "adminpw", "enablepw"};
    std::string erro;
    ASSERT_TRUE(t.TestaConexao(erro)) << erro;
    ASSERT_TRUE(c.TestaConexao(erro)) << erro;

    // No code page is set on either driver before these cases run, so the name in this text is
    // that of the one they start with.
    const std::string semCp1252 = "contém caractere que a página de código WINDOWS-1252 não representa";
    // The lambda shares its name with the namespace. cli::Palavra still resolves in the cases
    // below, because a name before "::" is looked up only among namespaces, types and templates.
    auto cli = [&](const std::string& dir, std::string_view modelo, std::initializer_list<cli::Valor> v) {
        bool ok = c.ExecutaComando(dir, modelo, v, 2000);
        erro = c.LastError;
        return ok;
    };
    // This overload takes the command as one finished text with no separate values, so an error
    // can name only the command or the directory, not a field within it.
    auto cliLivre = [&](const std::string& dir, const std::string& comando) {
        bool ok = c.ExecutaComando(dir, comando, 2000);
        erro = c.LastError;
        return ok;
    };
    struct Caso {
        const char* descricao;
        std::function<bool()> operacao;
        std::string mensagem;  // the whole error text
    };
    // One bad character is enough to refuse the whole value: in the TL1 name the "ó" exists in
    // WINDOWS-1252, but the Polish letters around it do not. The byte 0xFF never occurs in UTF-8,
    // so that text cannot be converted either and gets the same message.
    const Caso casos[] = {
        {"CLI telephone with a character outside the code page",
         [&] { return cli("ngn", "set ngn_callout_sim slot 1 pon 1 onu 1 port 1 tel %s", {cli::Palavra("Telefone", "5511\u2167")}); },
         "Valor recusado em Telefone: " + semCp1252},
        {"CLI profile with a Polish letter",
         [&] { return cli("onu", "set onu profile %s 200", {cli::Palavra("Perfil", "prof-\u0142")}); },
         "Valor recusado em Perfil: " + semCp1252},
        {"CLI free command", [&] { return cliLivre("onu", "show onu \u65e5"); }, "Valor recusado em comando: " + semCp1252},
        {"CLI directory", [&] { return cliLivre("\u0142", "show onu"); }, "Valor recusado em diretório: " + semCp1252},
        {"CLI text that is not UTF-8", [&] { return cli("onu", "name %s", {cli::Frase("Nome", "a\xff")}); },
         "Valor recusado em Nome: " + semCp1252},
        {"TL1 name \"\u0141\u00f3d\u017a-\u0142\"",
         [&] { return t.Onu->Autorizar(1, 2, "FHTT1", "HG6245D", "\u0141\u00f3d\u017a-\u0142", erro); },
         "Valor recusado em NOME: " + semCp1252},
        {"TL1 serial", [&] { return t.Onu->Reboot(1, 2, "FHTT\u2460", erro); }, "Valor recusado em SERIAL: " + semCp1252},
    };
    for (const Caso& k : casos) {
        const size_t tl1Antes = simTl1.Recebidos().size(), cliAntes = simCli.Linhas().size();
        erro.clear();
        EXPECT_FALSE(k.operacao()) << k.descricao;
        EXPECT_EQ(erro, k.mensagem) << k.descricao;
        EXPECT_EQ(simTl1.Recebidos().size(), tl1Antes) << k.descricao;
        EXPECT_EQ(simCli.Linhas().size(), cliAntes) << k.descricao;
    }
    // A character replaced during conversion would show up as "?" in the record. The login values
    // used here contain none, so a match can only come from a command.
    for (const auto& l : simCli.Linhas()) EXPECT_EQ(l.find('?'), std::string::npos) << l;

    // what the code page holds goes as its bytes
    ASSERT_TRUE(t.Onu->Autorizar(1, 2, "FHTT1", "HG6245D", "Sal\u00e3o-\u00e9", erro)) << erro;
    // "ã" is two bytes in UTF-8 (0xC3 0xA3) and one in WINDOWS-1252 (0xE3). The closing comma in
    // the searched text shows that nothing follows the name's last byte.
    EXPECT_NE(simTl1.Recebidos().back().find("NAME=Sal\xE3o-\xE9,"), std::string::npos) << simTl1.Recebidos().back();
    simCli.respostas["show onu name Sal\xE3o"] = "ok";
    ASSERT_TRUE(cli("onu", "show onu name %s", {cli::Palavra("Nome", "Sal\u00e3o")})) << erro;
    EXPECT_EQ(simCli.Linhas().back(), "show onu name Sal\xE3o");

    // In Shift_JIS "\u30bd" is 0x83 0x5C: its second byte is TL1's escape character, seen
    // only in the bytes (the UTF-8 text holds no "\\").
    t.DefinirCodePage(CodePage("SHIFT_JIS"));
    const size_t antes = simTl1.Recebidos().size();
    EXPECT_FALSE(t.Onu->Autorizar(1, 2, "FHTT1", "HG6245D", "\u30bd", erro));
    // The conversion succeeds this time, so the reason names the character found in the bytes and
    // not the code page.
    EXPECT_EQ(erro, "Valor recusado em NOME: contém \"\\\"");
    EXPECT_EQ(simTl1.Recebidos().size(), antes);
}

// The login dialogue's values (from the OLT row or a connection test's own) are typed at the
// device too: a line break in one would type a second line after it.
TEST(Injecao, LoginValuesAreCheckedBeforeTheLineIsOpened) {
    sim::SimuladorCLI simCli;
    sim::SimuladorTL1 simTl1;
    const std::string semCp1252 = "contém caractere que a página de código WINDOWS-1252 não representa";
    struct CasoCli {
        cli::TDadosConexao dados;
        std::string mensagem;
    };
    const CasoCli casosCli[] = {
        {{"127.0.0.1", simCli.Porta(), "admin\rreboot", "adminpw", "enablepw"}, "Valor recusado em Login: contém quebra de linha"},
        {{"127.0.0.1", simCli.Porta(), "admin", "adminpw\nreboot", "enablepw"}, "Valor recusado em Senha: contém quebra de linha"},
        {{"127.0.0.1", simCli.Porta(), "admin", "adminpw", "enable\x03"}, "Valor recusado em Enable: contém caractere de controle"},
        {{"127.0.0.1", simCli.Porta(), "adm\u0142n", "adminpw", "enablepw"}, "Valor recusado em Login: " + semCp1252},
        {{"127.0.0.1", simCli.Porta(), "admin", "\u65e5\u672c", "enablepw"}, "Valor recusado em Senha: " + semCp1252},
    };
    // A new client for each case keeps an open session or an earlier error from deciding the
    // result.
    for (const CasoCli& k : casosCli) {
        cli::TCLI c;
        c.DadosConexao = k.dados;
        std::string erro;
        EXPECT_FALSE(c.TestaConexao(erro));
        EXPECT_EQ(erro, k.mensagem);
        // the command path logs in on demand: the same check
        EXPECT_FALSE(c.ExecutaComando("onu", "show onu", 2000));
        EXPECT_EQ(c.LastError(), k.mensagem);
    }
    // The message after << is built only when the check fails, which is when the list has a first
    // element, so front() is not called on an empty list.
    EXPECT_TRUE(simCli.Linhas().empty()) << simCli.Linhas().front();

    // blanks and "?" are data at a prompt that reads one line
    simCli.senha = "a senha?";
    cli::TCLI c;
    c.DadosConexao = {"127.0.0.1", simCli.Porta(), "admin", "a senha?", "enablepw"};
    std::string erro;
    // The simulator's password was set to the same text, blank and "?" included. A blank is
    // refused in a cli::Palavra but accepted here, so the login values follow a looser rule than
    // command words.
    EXPECT_TRUE(c.TestaConexao(erro)) << erro;

    struct CasoTl1 {
        tl1::TDadosConexaoTL1 dados;
        std::string mensagem;
    };
    // A carriage return is reported as a control character by the TL1 driver, while the CLI login
    // calls it a line break; the expected texts differ for that reason.
    const CasoTl1 casosTl1[] = {
        {{"127.0.0.1", simTl1.Porta(), "tl1\rLOGOUT", "pw", "127.0.0.31"}, "Valor recusado em UN: contém caractere de controle"},
        {{"127.0.0.1", simTl1.Porta(), "tl1", "p\u0142", "127.0.0.31"}, "Valor recusado em PWD: " + semCp1252},
    };
    for (const CasoTl1& k : casosTl1) {
        tl1::TTL1 t;
        t.DadosConexao = k.dados;
        EXPECT_FALSE(t.TestaConexao(erro));
        EXPECT_EQ(erro, k.mensagem);
    }
    EXPECT_TRUE(simTl1.Recebidos().empty());
}

TEST(Injecao, ALoginThatNeverEndsIsGivenUp) {
    sim::SimuladorCLI sim;
    sim.loginSemFim = true;
    cli::TCLI c;
    c.DadosConexao = {"127.0.0.1", sim.Porta(), "admin", "adminpw", "enablepw"};
    std::string erro;
    EXPECT_FALSE(c.TestaConexao(erro));
    EXPECT_EQ(erro, "Login não concluído: o OLT pediu dados de login mais de 8 vezes");
    // The driver answers up to the limit and then stops, so the simulator holds exactly that many
    // lines. The message above spells out 8 while this check uses the constant: if the limit
    // changes, look at both.
    EXPECT_EQ(sim.Linhas().size(), size_t(cli::TCLI::kMaximoPassosLogin));
}

}  // namespace
}  // namespace orvalis
