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
    auto wifi = [&](const std::string& ssid, const std::string& senha) {
        return t.Onu->WIFI.Configurar(1, 2, "FHTT1", true, false, 1, 6, 100, ssid, senha, "b/g/n", "WPA2PSK", "AES", erro);
    };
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
    for (const Caso& k : casos) {
        const size_t tl1Antes = simTl1.Recebidos().size(), cliAntes = simCli.Linhas().size();
        erro.clear();
        EXPECT_FALSE(k.operacao()) << k.descricao;
        EXPECT_EQ(erro.rfind("Valor recusado em " + k.campo + ": ", 0), 0u) << k.descricao << ": " << erro;
        EXPECT_EQ(simTl1.Recebidos().size(), tl1Antes) << k.descricao;
        EXPECT_EQ(simCli.Linhas().size(), cliAntes) << k.descricao;
    }
    for (const auto& r : simTl1.Recebidos()) EXPECT_EQ(r.find("127.0.0.99"), std::string::npos) << r;
    // the same sessions still work with sound values
    EXPECT_TRUE(t.Onu->Desautorizar(1, 2, "FHTT1", erro)) << erro;
    EXPECT_EQ(simTl1.Recebidos().back(), "DEL-ONU::OLTID=127.0.0.31,PONID=NA-NA-1-2:CTAG::AUTHTYPE=MAC,ONUID=FHTT1;");
}

TEST(Injecao, ConnectionDataIsCheckedToo) {
    sim::SimuladorTL1 simTl1;
    tl1::TTL1 t;
    std::string erro;
    struct Caso {
        tl1::TDadosConexaoTL1 dados;
        std::string campo;
    };
    const Caso casos[] = {
        {{"127.0.0.1", simTl1.Porta(), "tl1", "pw;DEL-ONU::;", "127.0.0.31"}, "PWD"},
        {{"127.0.0.1", simTl1.Porta(), "tl1,x=y", "pw", "127.0.0.31"}, "UN"},
        {{"127.0.0.1", simTl1.Porta(), "tl1", "pw", "127.0.0.31,PONID=X"}, "OLT"},
    };
    for (const Caso& c : casos) {
        t.DadosConexao = c.dados;
        EXPECT_FALSE(t.Onu->Reboot(1, 1, "FHTT1", erro));
        EXPECT_EQ(erro.rfind("Valor recusado em " + c.campo + ": ", 0), 0u) << erro;
        EXPECT_TRUE(simTl1.Recebidos().empty());
    }
}

}  // namespace
}  // namespace orvalis
