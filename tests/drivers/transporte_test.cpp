// The three sessions on a scripted transport: replies cut anywhere across reads, connections
// closed in the middle of a reply, and the bytes each session writes, without sockets.
#include "drivers/cli/telnet.hpp"
#include "drivers/routeros/ros_api.hpp"
#include "drivers/comum/valor_recusado.hpp"
#include "drivers/tl1/tl1.hpp"
#include "support/transporte_roteiro.hpp"

#include <gtest/gtest.h>

namespace orvalis {
namespace {

using teste::TransporteRoteiro;

// --- TL1 ---------------------------------------------------------------------------------

const std::string kCabecalhoTl1 = "\r\n\n   192.0.2.10 2026-12-14 10:00:00\r\n";
// Ends in a bare ";" with no line break, so that a case can put after it whatever it wants to try:
// nothing, blanks, empty lines or a prompt.
const std::string kCompld = kCabecalhoTl1 + "M  CTAG COMPLD\r\n   EN=0   ENDESC=No error\r\n;";
const std::string kAlarme = kCabecalhoTl1 + "** 41 REPT ALM ONU\r\n   \"NA-NA-1-2-3:MJ,LOS,SA\"\r\n;\r\n";

// Runs a TL1 session on a script that accepts any LOGIN and answers other commands from pedacos.
// The callback reads pedacos and fechaNoFim when a command is sent, not when SetUp runs, so a test
// sets them just before ExecutaComando.
class Tl1Roteiro : public ::testing::Test {
protected:
    // what the management system answers to the next command other than LOGIN (declared before
    // the session, whose LOGOUT on the way out still reaches the script)
    std::vector<std::string> pedacos;
    bool fechaNoFim = false;
    // Not owned: the session holds the transport, so this is valid only until s is replaced or
    // destroyed.
    TransporteRoteiro* t = nullptr;
    std::unique_ptr<tl1::TTL1> s;

    void SetUp() override {
        auto roteiro = std::make_unique<TransporteRoteiro>();
        // Taken before the move into the session, which leaves roteiro null.
        t = roteiro.get();
        t->aoEnviar = [this](TransporteRoteiro& r, const std::string& enviado) {
            if (enviado.rfind("LOGIN", 0) == 0) {
                r.Dados(kCompld + "\r\n");
                return;
            }
            // An empty piece is queued as a read that brings nothing, so the rest of the reply has
            // to be picked up by a later read.
            for (const auto& p : pedacos) p.empty() ? r.Silencio() : r.Dados(p);
            // Queued after the pieces, so the session gets their bytes first and meets the close
            // only then.
            if (fechaNoFim) r.Fecha();
        };
        s = std::make_unique<tl1::TTL1>(std::move(roteiro));
        // Filled in after construction, so connecting and logging in are left to the first
        // ExecutaComando.
        s->DadosConexao = {"olt-nms", 3337, "tl1", "pw", "127.0.0.31"};
    }
};

TEST_F(Tl1Roteiro, ReplyFramingAndEveryFailureNamed) {
    struct Caso {
        const char* nome;
        std::vector<std::string> pedacos;  // "" = a read that brings nothing
        bool fecha;
        bool ok;
        std::string erro;  // the start of LastError on failure
    };
    // An alarm block ends in ";" too, so the terminator alone does not end the wait: the block
    // must also carry the command's tag. kAlarme by itself therefore runs into the 300 ms
    // time-out, while kAlarme followed by kCompld succeeds, even in one piece.
    const Caso casos[] = {
        {"cut inside lines and words", {"\r\n\n   192.0", ".2.10 2026\r\nM  CT", "", "AG COMPLD\r\n   EN=0\r", "\n;", "\r\n"}, false, true, ""},
        {"\";\" as the last byte", {kCompld}, false, true, ""},
        {"blank lines after \";\"", {kCompld + "\r\n\r\n"}, false, true, ""},
        {"trailing blanks after \";\"", {kCompld + "   \t\r\n"}, false, true, ""},
        {"prompt after \";\"", {kCompld + "\r\n\r\n<"}, false, true, ""},
        {"LF line ends", {"\n\n   192.0.2.10\nM  CTAG COMPLD\n;\n"}, false, true, ""},
        {"alarm before the reply", {kAlarme, kCompld + "\r\n"}, false, true, ""},
        {"alarm and reply in one piece", {kAlarme + kCompld}, false, true, ""},
        {"\"IP\" acknowledgement first", {"\r\nIP CTAG\r\n<", "", kCompld + "\r\n"}, false, true, ""},
        {"another tag's reply is not ours", {kCabecalhoTl1 + "M  OUTRA DENY\r\n;\r\n" + kCompld}, false, true, ""},
        {"alarm and nothing else", {kAlarme}, false, false, "TimeOut ao esperar resultado do comando! (300 ms)"},
        {"silence", {}, false, false, "TimeOut ao esperar resultado do comando! (300 ms)"},
        {"closed mid-reply", {kCabecalhoTl1 + "M  CTAG COMP"}, true, false, "Conexão fechada pelo servidor TL1 antes do fim da resposta!"},
        {"closed before any byte", {}, true, false, "Conexão fechada pelo servidor TL1 antes do fim da resposta!"},
        {"neither completed nor denied", {kCabecalhoTl1 + "M  CTAG PRTL\r\n;\r\n"}, false, false, "Resposta TL1 não reconhecida: M CTAG PRTL"},
        {"busy", {kCabecalhoTl1 + "M  CTAG DENY\r\n   EN=DDB\r\n;\r\n"}, false, false, "Erro: O dispositivo está ocupado"},
    };
    for (const Caso& c : casos) {
        // A new transport and session for each case, so unread bytes, a closed connection or an
        // old error cannot leak into the next one.
        SetUp();
        pedacos = c.pedacos;
        fechaNoFim = c.fecha;
        // the last attempt: no retry hides a framing miss, and 300 ms is far below any retry
        bool ok = s->ExecutaComando("SHAKEHAND:::CTAG::;", "", 300, 3);
        EXPECT_EQ(ok, c.ok) << c.nome << "\n" << s->Logs();
        if (c.ok) continue;
        EXPECT_FALSE(s->LastError().empty()) << c.nome;
        // Only the start is compared, as the session may add to the message. An empty erro would
        // match anything, so a failing case has to give one.
        EXPECT_EQ(s->LastError().substr(0, c.erro.size()), c.erro) << c.nome;
    }
}

TEST_F(Tl1Roteiro, TheReplyCarriesOnlyItsOwnLinesAndLateBytesAreDropped) {
    pedacos = {kAlarme + kCabecalhoTl1 + "M  CTAG COMPLD\r\n   EN=0\r\nCOLA\tCOLB\r\n1\t2\r\n" + std::string(40, '-') + "\r\n;\r\n<"};
    ASSERT_TRUE(s->ExecutaComando("LST-X::OLTID=[OLT]:CTAG::;", "COLB", 300, 3)) << s->LastError();
    // Of the block's lines only "1\t2" is a data row: the status lines, the column names and the
    // row of dashes are not counted.
    EXPECT_EQ(s->Retorno.Linhas(), 1u);
    EXPECT_EQ(s->Retorno.Texto(0, "COLB"), "2");
    for (const auto& l : s->RetornoTL1) EXPECT_EQ(l.find("REPT"), std::string::npos) << l;
    // The prompt "<" that came after the terminator is not kept as a line of the reply.
    EXPECT_EQ(s->RetornoTL1.back(), ";");

    // a reply for the other tag after a time-out is never taken for this command's
    pedacos = {kCabecalhoTl1 + "M  C2 DENY\r\n   ENDESC=late\r\n;\r\n", kCabecalhoTl1 + "M  C3 COMPLD\r\n;\r\n"};
    // Both blocks are queued by this one send, the C2 one first. Taking it would turn the call
    // into a failure through its DENY, so success shows that it was skipped.
    EXPECT_TRUE(s->ExecutaComando("RTRV-X:::C3::;", "", 300, 3)) << s->LastError();
    EXPECT_EQ(t->enviados.back(), "RTRV-X:::C3::;");
}

TEST_F(Tl1Roteiro, ACharacterCutBetweenReadsArrivesWhole) {
    s->DefinirCodePage(CodePage("UTF-8"));
    pedacos = {kCabecalhoTl1 + "M  CTAG COMPLD\r\n   EN=0\r\nCOLA\tNAME\r\n1\t\xC5",
               "\x81\xC3\xB3" "d\xC5\xBA\r\n" + std::string(40, '-') + "\r\n;\r\n"};
    ASSERT_TRUE(s->ExecutaComando("LST-X::OLTID=[OLT]:CTAG::;", "NAME", 300, 3)) << s->LastError();
    EXPECT_EQ(s->Retorno.Texto(0, "NAME"), "Łódź");
}

TEST_F(Tl1Roteiro, ARetryAfterACloseLogsInAgainOnAFreshConnection) {
    pedacos = {kCabecalhoTl1 + "M  CTAG CO"};
    fechaNoFim = true;
    // Replaces the callback from SetUp. vezes counts the sends other than LOGIN: the first gets a
    // cut reply and a close, later ones the full reply.
    t->aoEnviar = [this, vezes = 0](TransporteRoteiro& r, const std::string& enviado) mutable {
        if (enviado.rfind("LOGIN", 0) == 0) return void(r.Dados(kCompld + "\r\n"));
        if (vezes++ == 0) r.Dados(pedacos[0]).Fecha();
        else r.Dados(kCompld + "\r\n");
    };
    // Starts at attempt 1, not at 3 as in the tests above, which leaves room for the retry.
    ASSERT_TRUE(s->ExecutaComando("SHAKEHAND:::CTAG::;", "", 300, 1)) << s->Logs();
    EXPECT_EQ(t->conexoes, 2);
    EXPECT_NE(s->Logs().find("Conexão fechada pelo servidor TL1 antes do fim da resposta! Tentantiva 1"), std::string::npos);
}

// --- telnet ------------------------------------------------------------------------------

constexpr char IAC = char(255), DONT = char(254), DO = char(253), WONT = char(252), WILL = char(251), SB = char(250), SE = char(240);

class TelnetRoteiro : public ::testing::Test {
protected:
    // Must stay declared before c: the initializer of c calls Criar(), which sets t, and a later
    // declaration would put it back to null afterwards.
    TransporteRoteiro* t = nullptr;
    cli::ClienteTelnet c{Criar()};
    std::unique_ptr<Transporte> Criar() {
        auto r = std::make_unique<TransporteRoteiro>();
        t = r.get();
        return r;
    }
    std::string Enviado() {
        std::string r;
        for (const auto& e : t->enviados) r += e;
        return r;
    }
    // Makes more reads than any test queues pieces, and relies on Receber adding to texto instead
    // of replacing it.
    std::string ReceberTudo() {
        std::string texto;
        for (int i = 0; i < 20; ++i) c.Receber(texto, 1);
        return texto;
    }
};

TEST_F(TelnetRoteiro, NegotiationAnsweredOnceWhateverTheCutsAndTextKeptApart) {
    c.Conectar("olt", 23, 2);
    // The cuts fall after a lone IAC and between WILL and its option: 31 opens the third piece,
    // right before "Log". The braces in std::string{31} make one character of code 31.
    t->Dados(std::string{IAC, WILL, 1, IAC}).Dados(std::string{WILL, 3, IAC, DO, 24, IAC, WILL}).Dados(std::string{31} + "Log");
    t->Dados(std::string{IAC, SB, 24, 1, IAC, SE} + "in: " + std::string{IAC, IAC} + std::string{IAC, WILL, 1});
    EXPECT_EQ(ReceberTudo(), "Login: \xC3\xBF");  // the doubled 255 is the byte 255, "ÿ" in Windows-1252
    // echo and suppress-go-ahead taken, the rest refused; a repeated offer is not answered again
    EXPECT_EQ(Enviado(), (std::string{IAC, DO, 1, IAC, DO, 3, IAC, WONT, 24, IAC, DONT, 31}));

    t->enviados.clear();
    c.Enviar("senha\xC3\xBF\r");  // "ÿ" goes out as 255, doubled
    EXPECT_EQ(Enviado(), std::string("senha") + IAC + IAC + "\r");
}

TEST_F(TelnetRoteiro, ACharacterCutBetweenReadsArrivesWhole) {
    c.DefinirCodePage(CodePage("GBK"));
    c.Conectar("olt", 23, 2);
    t->Dados("\xC4").Dados("\xFA\xBA").Dados("\xC3>");  // "您好>" cut inside both characters
    EXPECT_EQ(ReceberTudo(), "\u60a8\u597d>");
}

TEST(TelnetProtocolo, CompressionTheClientRefusedEndsTheConnectionAfterTheTextBeforeIt) {
    // MCCP (option 86) turned on by the server alone: what follows is no longer telnet text
    const std::string bytes = "User> " + std::string{IAC, SB, 86, IAC, SE} + "\x78\x9c garbage";
    for (size_t corte : {size_t(3), size_t(9), bytes.size()}) {
        auto roteiro = std::make_unique<TransporteRoteiro>();
        for (size_t i = 0; i < bytes.size(); i += corte) roteiro->Dados(bytes.substr(i, corte));
        cli::ClienteTelnet c(std::move(roteiro));
        c.Conectar("olt", 23, 2);
        std::string texto;
        while (c.Receber(texto, 1) == cli::ClienteTelnet::Recebido::Texto) {
        }
        EXPECT_EQ(texto, "User> ") << "pieces of " << corte;
        EXPECT_FALSE(c.Conectado()) << "pieces of " << corte;
    }
}

TEST_F(TelnetRoteiro, ACloseInTheMiddleEndsTheConnection) {
    c.Conectar("olt", 23, 2);
    // The lone IAC is a command that never gets completed; it must not show up as text.
    t->Dados("User> " + std::string{IAC}).Fecha();
    std::string texto;
    EXPECT_EQ(c.Receber(texto, 10), cli::ClienteTelnet::Recebido::Texto);
    EXPECT_EQ(texto, "User> ");
    EXPECT_EQ(c.Receber(texto, 10), cli::ClienteTelnet::Recebido::Fechado);
    EXPECT_FALSE(c.Conectado());
    EXPECT_THROW(c.Enviar("x\r"), cli::ErroTelnet);

    t->erroConexao = "Connection refused";
    EXPECT_THROW(c.Conectar("olt", 23, 2), cli::ErroTelnet);
}

// --- RouterOS ----------------------------------------------------------------------------

std::string Sentenca(const std::vector<std::string>& palavras) {
    std::string r;
    for (const auto& p : palavras) r += routeros::CodificarTamanho(uint32_t(p.size())) + p;
    return r + '\0';
}

// Gets the tag the client put in its request, for the reply to repeat. It takes four characters,
// so it depends on tags of that length.
std::string TagDe(const std::string& enviado) {
    size_t p = enviado.find(".tag=");
    return p == std::string::npos ? "" : enviado.substr(p + 5, 4);
}

TEST(RouterOSRoteiro, SentencesCutAnywhereAndAClosedSentence) {
    auto roteiro = std::make_unique<TransporteRoteiro>();
    TransporteRoteiro* t = roteiro.get();
    const std::string longo(300, 'x');  // a two-byte length prefix
    bool fecharNoMeio = false;
    t->aoEnviar = [&](TransporteRoteiro& r, const std::string& enviado) {
        std::string tag = TagDe(enviado);
        if (enviado.find("/login") != std::string::npos) return void(r.Dados(Sentenca({"!done", ".tag=" + tag})));
        std::string bytes = Sentenca({"!re", "=comment=" + longo, "=name=ana", ".tag=" + tag}) + Sentenca({"!done", ".tag=" + tag});
        // Seven bytes are the length 3, "!re", the two-byte length of the comment word and its
        // "=", so the close falls inside that word.
        if (fecharNoMeio) return void(r.Dados(bytes.substr(0, 7)).Fecha());
        // The comment word has 9 + 300 = 309 bytes, with the length sent as 0x81 0x35, so even the
        // prefix is split between two reads.
        for (char b : bytes) r.Dados(std::string(1, b));  // one byte per read
    };
    // Declared after the variables the callback refers to, so it is destroyed before them.
    routeros::TRosApiClient cliente(std::move(roteiro));
    ASSERT_TRUE(cliente.Connect("rb", "admin", "s3nha", "8728")) << cliente.LastError();
    auto r = cliente.Query({"/ppp/secret/print"}, true);
    ASSERT_EQ(r->RowsCount(), 1u);
    EXPECT_EQ(r->ValueByName("comment"), longo);
    EXPECT_EQ(r->ValueByName("name"), "ana");

    fecharNoMeio = true;
    try {
        cliente.Query({"/ppp/secret/print"}, true);
        ADD_FAILURE() << "a sentence cut by the close was taken";
    } catch (const routeros::ErroRos& e) {
        EXPECT_STREQ(e.what(), "Connection closed by the router");
    }
    // Connect reports failure through its result and LastError, whereas Query throws.
    EXPECT_FALSE(cliente.Connect("rb", "admin", "s3nha", "porta"));
    EXPECT_EQ(cliente.LastError(), "Invalid port: porta");
}

// What the router is sent is written in its code page exactly (a character it lacks refused
// naming the attribute, before anything is sent), and a length prefix announcing more than the
// limit ends the session instead of being waited for and held.
TEST(RouterOSRoteiro, WordsInTheCodePageAndALimitOnWhatIsReceived) {
    auto roteiro = std::make_unique<TransporteRoteiro>();
    TransporteRoteiro* t = roteiro.get();
    // 0xF0 says that the length is in the next four bytes: 0x7FFFFFFF, or 2147483647.
    const std::string enorme = "\xF0\x7F\xFF\xFF\xFF";  // a word of 2 GB announced
    t->aoEnviar = [&](TransporteRoteiro& r, const std::string& enviado) {
        std::string tag = TagDe(enviado);
        if (enviado.find("/login") != std::string::npos) return void(r.Dados(Sentenca({"!done", ".tag=" + tag})));
        // Only four bytes of the word follow, so the refusal has to come from the prefix alone.
        if (enviado.find("/grande") != std::string::npos) return void(r.Dados(enorme + "xxxx"));
        r.Dados(Sentenca({"!done", ".tag=" + tag}));
    };
    routeros::TRosApiClient cliente(std::move(roteiro));
    cliente.LimitePalavra = 1 << 20;
    ASSERT_TRUE(cliente.Connect("rb", "admin", "s3nha", "8728")) << cliente.LastError();

    const size_t antes = t->enviados.size();
    try {
        // Windows-1252 has "ó" but neither "Ł" nor "ź".
        cliente.Execute({"/ppp/secret/set", "=numbers=ana", "=comment=\u0141\u00f3d\u017a"});
        ADD_FAILURE() << "a character outside the code page was sent";
    } catch (const ErroValor& e) {
        EXPECT_STREQ(e.what(), "Valor recusado em comment: contém caractere que a página de código WINDOWS-1252 não representa");
    }
    EXPECT_EQ(t->enviados.size(), antes);
    // The refusal leaves the session usable. "ã" is two bytes in UTF-8 and goes out as the single
    // byte 0xE3.
    EXPECT_TRUE(cliente.Execute({"/ppp/secret/set", "=numbers=ana", "=comment=S\u00e3o Jo\u00e3o"})) << cliente.LastError();
    EXPECT_NE(t->enviados.back().find("=comment=S\xE3o Jo\xE3o"), std::string::npos);

    try {
        cliente.Query({"/grande"}, true);
        ADD_FAILURE() << "a word past the limit was taken";
    } catch (const routeros::ErroRos& e) {
        EXPECT_STREQ(e.what(), "Word of 2147483647 bytes from the router, above the limit of 1048576");
    }
    // With the announced word left unread, the start of the next sentence cannot be found, so the
    // connection is dropped, not reused.
    EXPECT_FALSE(t->Conectado());
}

}  // namespace
}  // namespace orvalis
