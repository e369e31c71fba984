// The OLT command-line session over real telnet against the simulator, and the text functions.
#include "drivers/cli/cli.hpp"
#include "drivers/cli/funcoes.hpp"
#include "sim/cli_sim.hpp"

#include "drivers/comum/socket_tcp.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

using cli::TCLI;
using sim::SimuladorCLI;

class Cli : public ::testing::Test {
protected:
    SimuladorCLI sim;
    TCLI s;
    std::string erro;
    void SetUp() override { s.DadosConexao = {"127.0.0.1", sim.Porta(), "admin", "adminpw", "enablepw"}; }
    // the lines received after the first `n`
    std::vector<std::string> Desde(size_t n) {
        auto l = sim.Linhas();
        return std::vector<std::string>(l.begin() + long(std::min(n, l.size())), l.end());
    }
};

// The OLT stops echoing once told DONT ECHO, as the telnet rules say; the session relies on the
// echo during login and therefore takes it (see LoginDialoguePagingHostNameAndFirmware).
TEST_F(Cli, TheOltEchoesUntilToldDontEcho) {
    constexpr char IAC = char(255), DONT = char(254), DO = char(253), WONT = char(252);
    for (bool recusa : {false, true}) {
        SimuladorCLI olt;
        SocketTcp c;
        ASSERT_TRUE(c.Conectar({"127.0.0.1", olt.Porta(), 2000}, erro)) << erro;
        std::string r;
        while (r.find("Login: ") == std::string::npos && c.Receber(r, 2000) == Transporte::Leitura::Ok) {}
        ASSERT_NE(r.find("Login: "), std::string::npos);
        c.Enviar(recusa ? std::string{IAC, DONT, 1} : std::string{IAC, DO, 1});
        c.Enviar("admin\r");
        r.clear();
        while (r.find("Password: ") == std::string::npos && c.Receber(r, 2000) == Transporte::Leitura::Ok) {}
        if (recusa) {
            EXPECT_EQ(r, (std::string{IAC, WONT, 1} + "\r\nPassword: "));
        } else {
            EXPECT_EQ(r, "admin\r\nPassword: ");
        }
    }
}

TEST_F(Cli, LoginDialoguePagingHostNameAndFirmware) {
    ASSERT_TRUE(s.TestaConexao(erro)) << erro << s.FLogs;
    EXPECT_EQ(s.FHostname, "OLT-LAB");
    EXPECT_EQ(s.getVersaoFirmware(), "RP0700");
    EXPECT_TRUE(s.DigitouEnable);
    EXPECT_EQ(sim.Linhas(), (std::vector<std::string>{"admin", "adminpw", "ENABLE", "enablepw", "cd ..", "cd ..", "cd ..", "cd ..",
                                                      "cd service", "terminal length 0", "cd ..", "cd ..", "cd ..", "cd ..", "cd ..",
                                                      "version"}));
    auto negociacao = sim.Negociacao();
    // echo and suppress-go-ahead taken, terminal type refused
    EXPECT_EQ(negociacao, (std::vector<std::string>{"DO 1", "DO 3", "WONT 24"}));
    EXPECT_EQ(s.FLogs.substr(0, 2), "\r\n");
    for (const char* texto : {" -> Tentantiva 1 de abrir socket telnet", " -> Socket aberto com sucesso na tentantiva 1",
                              " -> Login efetuado com sucesso!", " -> Entrando no diretorio: service",
                              " -> Entrou no diretório [service] com sucesso!", " -> Enviando comando [version]"})
        EXPECT_NE(s.FLogs.find(texto), std::string::npos) << texto;
    EXPECT_EQ(s.FLogs.find("adminpw"), std::string::npos);
    EXPECT_EQ(s.FLogs.find("enablepw"), std::string::npos);
}

TEST_F(Cli, FirmwareFamilies) {
    struct Caso {
        const char* firmware;
        const char* versao;
        bool pedeShowVersion;
    };
    for (Caso c : {Caso{"VR3.0", "RP0500", false}, Caso{"VR3.2", "RP0700", false}, Caso{"V104R000", "RP1000", true},
                   Caso{"", "RP0000", false}}) {
        sim.firmware = c.firmware;
        size_t antes = sim.Linhas().size();
        ASSERT_TRUE(s.TestaConexao(erro)) << erro;
        EXPECT_EQ(s.getVersaoFirmware(), c.versao) << c.firmware;
        auto l = Desde(antes);
        EXPECT_EQ(std::count(l.begin(), l.end(), "show version") == 1, c.pedeShowVersion) << c.firmware;
    }
}

TEST_F(Cli, NavigationOnlyWhenTheDirectoryChanges) {
    sim.respostas["show onu"] = "ONU 1 online\r\n";
    ASSERT_TRUE(s.TestaConexao(erro));
    size_t antes = sim.Linhas().size();
    ASSERT_TRUE(s.ExecutaComando("onu\\lan", "show onu", 2000)) << s.LastError;
    EXPECT_EQ(Desde(antes), (std::vector<std::string>{"cd ..", "cd ..", "cd ..", "cd ..", "cd onu", "cd lan", "show onu"}));
    EXPECT_EQ(s.FDiretorioAtual, "onu\\lan");
    EXPECT_EQ(s.FRetorno.back(), "OLT-LAB\\onu\\lan# ");
    EXPECT_NE(s.FLogs.find("Entrou no diretório [onu\\lan] com sucesso!"), std::string::npos);
    antes = sim.Linhas().size();
    ASSERT_TRUE(s.ExecutaComando("onu\\lan", "show onu", 2000));
    EXPECT_EQ(Desde(antes), (std::vector<std::string>{"show onu"}));
    ASSERT_TRUE(s.ExecutaComando("..", "show onu", 2000));  // the top level: the host name prompt
    EXPECT_EQ(s.FRetorno.back(), "OLT-LAB# ");
}

TEST_F(Cli, OutputClassificationAndLastError) {
    sim.respostas["ambos"] = "% Unknown command.\r\nCommand executes failed.\r\n";
    sim.respostas["falha"] = "Command executes failed.\r\n";
    sim.respostas["ok"] = "feito\r\n";
    sim.respostas["eco"] = "valor \xFF\xFF fim\r\n";  // a literal 255, doubled on the wire
    ASSERT_TRUE(s.TestaConexao(erro));
    EXPECT_FALSE(s.ExecutaComando("service", "inexistente", 2000));
    EXPECT_EQ(s.LastError, "Comando desconhecido!");
    EXPECT_EQ(s.LastError(), "Comando desconhecido!");  // the accessor the other drivers have
    EXPECT_FALSE(s.ExecutaComando("service", "ambos", 2000));
    EXPECT_EQ(s.LastError, "Comando desconhecido!");
    EXPECT_FALSE(s.ExecutaComando("service", "falha", 2000));
    EXPECT_EQ(s.LastError, "Comando falhou!\rfalha\r\nCommand executes failed.\r\nOLT-LAB\\service# \r\n");
    EXPECT_TRUE(s.ExecutaComando("service", "ok", 2000));
    EXPECT_EQ(s.LastError.substr(0, 16), "Comando falhou!\r");  // a success keeps the old text
    sim.pedacos = 6;  // output cut in several segments
    EXPECT_TRUE(s.ExecutaComando("service", "eco", 2000));
    EXPECT_EQ(s.FRetorno[1], "valor ÿ fim");
    sim.comandoMudo = "mudo";
    EXPECT_FALSE(s.ExecutaComando("service", "mudo", 300));
    EXPECT_EQ(s.LastError, "Erro ao aguardar retorno de comando");
    EXPECT_NE(s.FLogs.find("Erro ao aguardar retorno do comando [mudo]"), std::string::npos);
}

TEST_F(Cli, ReconnectsAfterTheLineDrops) {
    sim.comandoQueDerruba = "cai";
    sim.respostas["ok"] = "feito\r\n";
    ASSERT_TRUE(s.TestaConexao(erro));
    EXPECT_FALSE(s.ExecutaComando("service", "cai", 1000));
    EXPECT_FALSE(s.Logado);
    EXPECT_TRUE(s.ExecutaComando("service", "ok", 2000)) << s.LastError;
    EXPECT_EQ(sim.Conexoes(), 2);
}

TEST_F(Cli, LoginFailures) {
    struct Caso {
        std::function<void(SimuladorCLI&, cli::TDadosConexao&)> preparar;
        std::string erro;
    };
    const Caso casos[] = {
        {[](SimuladorCLI&, cli::TDadosConexao& d) { d.Senha = "x"; }, "Usuário ou senha incorreto!"},
        {[](SimuladorCLI&, cli::TDadosConexao& d) { d.Enable = "x"; }, "Senha ENABLE incorreta!"},
        // a user name inside "Password" answers the enable prompt with the user's password
        {[](SimuladorCLI& s, cli::TDadosConexao& d) { s.usuario = d.Login = "Pass"; }, "Senha ENABLE incorreta!"},
        {[](SimuladorCLI& s, cli::TDadosConexao&) { s.pedidoLogin = "Bem-vindo\r\n"; }, "Erro ao aguarda resposta de login"},
        {[](SimuladorCLI& s, cli::TDadosConexao&) { s.pedidoLogin = "Password: "; }, "Diálogo de login não reconhecido: Password:"},
        {[](SimuladorCLI&, cli::TDadosConexao& d) { d.Porta = 1; }, "Erro ao abrir Socket: Connection refused"},
    };
    for (const Caso& c : casos) {
        SimuladorCLI sim2;
        TCLI s2;
        s2.DadosConexao = {"127.0.0.1", sim2.Porta(), "admin", "adminpw", "enablepw"};
        c.preparar(sim2, s2.DadosConexao);
        EXPECT_FALSE(s2.TestaConexao(erro));
        EXPECT_EQ(erro, c.erro);
        EXPECT_EQ(s2.LastError, c.erro);
        size_t antes = sim2.Linhas().size();
        EXPECT_FALSE(s2.ExecutaComando("service", "show card", 500));  // nothing is sent without a login
        auto linhas = sim2.Linhas();
        EXPECT_EQ(std::count(linhas.begin() + long(antes), linhas.end(), "show card"), 0);
    }
}

// A TCP socket whose arrivals the test can await before the session reads them: what arrives
// while the test waits is kept and handed to the session's next reads, first.
class SocketRetido : public Transporte {
public:
    bool Conectar(const Destino& destino, std::string& erro) override {
        retido_.clear();
        return socket_.Conectar(destino, erro);
    }
    bool Enviar(std::string_view dados) override { return socket_.Enviar(dados); }
    Leitura Receber(std::string& destino, int timeoutMs) override {
        if (retido_.empty()) return socket_.Receber(destino, timeoutMs);
        destino += std::exchange(retido_, {});
        return Leitura::Ok;
    }
    void Fechar() override { socket_.Fechar(); }
    bool Conectado() const override { return socket_.Conectado(); }
    const std::string& UltimoErro() const override { return socket_.UltimoErro(); }
    // Waits (ten seconds at most) until `texto` has arrived.
    bool Aguardar(const std::string& texto) {
        for (int i = 0; i < 100 && retido_.find(texto) == std::string::npos; ++i)
            if (Leitura l = socket_.Receber(retido_, 100); l != Leitura::Ok && l != Leitura::TempoEsgotado) return false;
        return retido_.find(texto) != std::string::npos;
    }

private:
    SocketTcp socket_;
    std::string retido_;
};

// An answer that comes after its command's wait ended, or a directory's prompt after the
// directory change gave up, is in the socket before the next command of the session is sent:
// that command reads its own answer, not the late one. Telnet negotiation among the late bytes
// is still answered.
TEST(CliAtrasos, ALateAnswerIsNeverTakenForTheNextCommand) {
    constexpr char IAC = char(255), DO = char(253);
    struct Caso {
        const char* nome;
        std::string diretorio, lento;  // where the commands run, and what the OLT answers late
        int atrasoMs, esperaMs;
        std::string erro, atrasado;  // the first command's failure, and the late bytes
    };
    const Caso casos[] = {
        {"command", "service", "lento", 600, 200, "Erro ao aguardar retorno de comando", "resposta atrasada\r\nOLT-LAB\\service# "},
        // the OLT works through "cd lento" after the change's pause and wait (2.5 s) are over
        {"directory", "lento", "cd lento", 2900, 2000, "Erro ao aguardar retorno de diretório", "OLT-LAB\\lento# "},
    };
    for (const Caso& c : casos) {
        SimuladorCLI sim;
        // the late answer also asks for an option (window size) the client has not been offered
        sim.respostas["lento"] = std::string{IAC, DO, 31} + "resposta atrasada\r\n";
        sim.respostas["rapido"] = "resposta certa\r\n";
        sim.comandoLento = c.lento;
        auto socket = std::make_unique<SocketRetido>();
        SocketRetido& retido = *socket;
        TCLI s(std::move(socket));
        s.DadosConexao = {"127.0.0.1", sim.Porta(), "admin", "adminpw", "enablepw"};
        std::string erro;
        ASSERT_TRUE(s.TestaConexao(erro)) << erro;

        sim.atrasoMs = c.atrasoMs;
        EXPECT_FALSE(s.ExecutaComando(c.diretorio, "lento", c.esperaMs)) << c.nome;
        EXPECT_EQ(s.LastError, c.erro) << c.nome;
        ASSERT_TRUE(retido.Aguardar(c.atrasado)) << c.nome;
        sim.atrasoMs = 0;
        ASSERT_TRUE(s.ExecutaComando(c.diretorio, "rapido", 2000)) << c.nome << ": " << s.LastError << s.FLogs;
        EXPECT_EQ(s.FRetorno, (std::vector<std::string>{"rapido", "resposta certa", "OLT-LAB\\" + c.diretorio + "# "})) << c.nome;
        // and the one after it as well
        ASSERT_TRUE(s.ExecutaComando(c.diretorio, "rapido", 2000)) << c.nome << ": " << s.LastError;
        EXPECT_EQ(s.FRetorno.at(1), "resposta certa") << c.nome;
        EXPECT_EQ(sim.Conexoes(), 1) << c.nome;  // the same session all along
        if (c.lento == "lento") {
            const auto n = sim.Negociacao();
            EXPECT_NE(std::find(n.begin(), n.end(), "WONT 31"), n.end()) << c.nome;
        }
    }
}

TEST(CliTexto, TextFunctions) {
    using namespace cli;
    EXPECT_EQ(JuntarLinhas(" \r\nlinha 1\r\n  linha 2  \r\n"), " linha 1 linha 2");
    EXPECT_EQ(JuntarLinhas("a"), "a");
    EXPECT_EQ(RemoverEspacosDuplos("a   b\t\tc"), "a b\t\tc");
    EXPECT_EQ(ValorDepoisDoisPontos("Temp : 41.5 : C"), "41.5");
    EXPECT_EQ(ValorDepoisDoisPontos("sem dois pontos"), "");
    EXPECT_EQ(ValorDepoisDoisPontos("a:"), "");
    EXPECT_EQ(TextoEntre("ONU (online) [x]", "(", ")"), "online");
    EXPECT_EQ(TextoEntre("a) b (c", "(", ")"), "");
    EXPECT_EQ(TextoEntre("sem marcas", "(", ")"), "");
    EXPECT_EQ(FiltrarCaracteres("-21.34 dBm", kDigitosPontoMenos), "-21.34");
    EXPECT_EQ(FiltrarCaracteres("v1.2-b", kDigitos), "12");
    EXPECT_EQ(ConverterMascara("24"), "255.255.255.0");
    EXPECT_EQ(ConverterMascara("0"), "0.0.0.0");
    EXPECT_EQ(ConverterMascara("32"), "255.255.255.255");
    EXPECT_EQ(ConverterMascara("255.255.254.0"), "23");
    EXPECT_EQ(ConverterMascara("255.0.255.0"), "33");
    EXPECT_EQ(ConverterMascara("40"), "");
    EXPECT_EQ(ConverterMascara("ab"), "");
    EXPECT_EQ(MarcarPalavras(" Name abc Status up ", {"name", "status"}, {"N", "S"}), "^@<N>^@abc^@<S>^@up ");
    EXPECT_EQ(MarcarPalavras(" a b c ", {"a", "b"}, {"A", "B"}), "^@<A>^@b c ");  // the space of b was used by a

    std::vector<std::string> l;
    EXPECT_FALSE(DividirNoMarcador(l, "sem marcador", "sem", "|"));
    EXPECT_TRUE(DividirNoMarcador(l, "chave valor|resto", "chave", "|"));
    EXPECT_EQ(l, (std::vector<std::string>{"chave valor", "|resto"}));

    std::vector<std::string> secao{"antes", "!ngn user config", "linha 1", "linha 2", "!ngn user config end", "depois"};
    FiltrarSecao(secao, "!ngn user config");
    EXPECT_EQ(secao, (std::vector<std::string>{"linha 1", "linha 2"}));
    std::vector<std::string> semFim{"!ngn user config", "linha", "outra"};
    FiltrarSecao(semFim, "!ngn user config");
    EXPECT_TRUE(semFim.empty());
    EXPECT_EQ(FormatoOLT::separadorDecimal, '.');
}

}  // namespace
}  // namespace orvalis
