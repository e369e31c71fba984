/*
 * Checks the helpers for install paths, settings, log lines, code page conversion, SQL script
 * splitting and plain text handling, by comparing exact bytes or values. Tests that touch the disk
 * build their own temporary folder first and hand paths inside it to the code under test, so they
 * share no state and can run in any order. The others work on literals only. Expected strings
 * spell out line ends and raw bytes, so a change from "\r\n" to "\n" fails here.
 */
#include "common/codepage.hpp"
#include "common/instalacao.hpp"
#include "common/log.hpp"
#include "common/parametros.hpp"
#include "common/script_sql.hpp"
#include "common/texto.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace orvalis {
namespace {

// Process id plus test name keeps parallel runs and different tests out of each other's folder.
// Create it only inside a running test, since the name comes from current_test_info(). The
// destructor also runs when an ASSERT returns early.
struct PastaTemporaria {
    fs::path p = fs::temp_directory_path() / ("orvalis-unit-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    PastaTemporaria() { fs::create_directories(p); }
    ~PastaTemporaria() { fs::remove_all(p); }
    // Binary mode, so that "\r\n" reaches the comparison unchanged on every platform. A file that
    // cannot be opened reads as an empty string.
    std::string Ler(const fs::path& f) const {
        std::ifstream in(p / f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST(Instalacao, RootIsParentOfTheExecutablesFolder) {
    // The path names the executable itself: dropping "servidor" gives /A/B, where www lives, and
    // its parent /A is the root for the rest.
    Instalacao i("/A/B/servidor");
    EXPECT_EQ(i.Raiz(), fs::path("/A"));
    EXPECT_EQ(i.BancoDados(), fs::path("/A/db/dados.fdb"));
    EXPECT_EQ(i.Log("servidor.log"), fs::path("/A/logs/servidor.log"));
    EXPECT_EQ(i.PastaWeb(), fs::path("/A/B/www"));
    EXPECT_EQ(i.PastaFirebird(), fs::path("/A/lib/fb"));
}

TEST(Parametros, CreatedReadAndMatchedWithoutCase) {
    PastaTemporaria t;
    // Criar does not make this folder, so it must exist first; "bin" is only part of a path and is
    // never created.
    fs::create_directories(t.p / "configs");
    Instalacao inst(t.p / "bin" / "servidor");
    Parametros p(inst.Parametros());
    EXPECT_FALSE(p.Existe());
    p.Criar("servidor", "porta", "211");
    EXPECT_EQ(t.Ler("configs/parametros.ini"), "[servidor]\r\nporta=211\r\n");
    p.Carregar();
    EXPECT_EQ(p.Ler("SERVIDOR", "Porta", "0"), "211");
    EXPECT_EQ(p.Ler("servidor", "outra", "0"), "0");

    // The file now differs from the requested name only in case. A new object is built after the
    // rename, and the text below is appended through Caminho() so that it lands in the file that
    // was found.
    fs::rename(t.p / "configs/parametros.ini", t.p / "configs/Parametros.INI");
    Parametros q(inst.Parametros());
    ASSERT_TRUE(q.Existe());
    // The unnamed stream closes at the end of this statement, so the text is on disk before
    // Carregar. These lines end in plain "\n" and one has spaces around "=", unlike what Criar
    // writes.
    std::ofstream(q.Caminho(), std::ios::app) << "[Coletor]\nintervalo = 5\n; comentario\n[seguranca]\nchave_cifra=abcdefghijklmnop\n"
                                                         "[dispositivos]\nmax_resposta_bytes=1000\n";
    q.Carregar();
    EXPECT_EQ(q.LerInteiro("coletor", "INTERVALO", 0), 5);
    // Keys missing from the file get built-in defaults, while max_resposta_bytes=1000 is raised to
    // 65536.
    Configuracao c = LerConfiguracao(q);
    EXPECT_EQ(c.chaveCifra, "abcdefghijklmnop");
    EXPECT_EQ(c.bancoUsuario, "sysdba");
    EXPECT_EQ(c.bancoSenha, "quillvane");
    EXPECT_EQ(c.senhaManutencao, "");
    EXPECT_EQ(c.sessaoInativaMin, 30);
    EXPECT_EQ(c.maxRespostaBytes, 64 << 10);  // below what any reply needs: the floor
}

TEST(Parametros, CreationFailsClearlyWithoutConfigsFolder) {
    PastaTemporaria t;
    Parametros p(t.p / "configs" / "parametros.ini");
    EXPECT_THROW(p.Criar("servidor", "porta", "211"), std::runtime_error);
    EXPECT_THROW(p.Carregar(), std::runtime_error);
}

TEST(Log, LineFormatAndLineBreaks) {
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 121 and 2 mean March 2021. With tm_isdst at
    // -1, mktime works out daylight saving for the local zone itself.
    tm.tm_year = 121, tm.tm_mon = 2, tm.tm_mday = 25, tm.tm_hour = 14, tm.tm_min = 7, tm.tm_sec = 9, tm.tm_isdst = -1;
    auto quando = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    EXPECT_EQ(LinhaLog("Servidor Parado!", quando), "25/03/2021 às 14:07:09 -> Servidor Parado!\r\n");
    // a value with line breaks cannot forge a second line: every call is one line
    EXPECT_EQ(LinhaLog("101:\rfalhou\nlinha3\r\n25/03/2021 às 14:07:10 -> falso\x1b[2J", quando),
              "25/03/2021 às 14:07:09 -> 101:\\rfalhou\\nlinha3\\r\\n25/03/2021 às 14:07:10 -> falso\\x1b[2J\r\n");
    // a flood is cut
    std::string linha = LinhaLog(std::string(15 << 20, 'a'), quando);
    // The 100 spare bytes leave room for the time, the arrow and the note of how much was cut.
    EXPECT_LT(linha.size(), kMaxMensagemLog + 100);
    EXPECT_NE(linha.find(" …(+" + std::to_string((15 << 20) - kMaxMensagemLog) + " bytes)\r\n"), std::string::npos);
}

TEST(Log, EightThreadsAppendWholeLinesAndLoseNone) {
    PastaTemporaria t;
    ArquivoLog log(t.p / "servidor.log");
    // Written before any thread starts, so it has to be the first line of the file.
    log.Salvar("primeira");
    constexpr int kThreads = 8, kLinhas = 500;
    std::vector<std::thread> ts;
    for (int i = 0; i < kThreads; ++i)
        ts.emplace_back([&, i] {
            for (int n = 0; n < kLinhas; ++n) log.Salvar("thread " + std::to_string(i) + " linha " + std::to_string(n) + " " + std::string(100, 'x'));
        });
    // Every thread must end before the file is read, and before the log and the captured locals go
    // away.
    for (auto& th : ts) th.join();
    std::string conteudo = t.Ler("servidor.log");
    // "thread \d" takes one digit, so kThreads can't go above 10 without changing this pattern.
    std::regex formato(R"(\d\d/\d\d/\d{4} às \d\d:\d\d:\d\d -> (primeira|thread \d linha \d+ x{100}))");
    auto linhas = Dividir(conteudo, '\n');
    // A file ending in "\n" splits into a last empty piece, which is then removed; a cut last line
    // would show up here.
    ASSERT_EQ(linhas.back(), "");
    linhas.pop_back();
    ASSERT_EQ(linhas.size(), size_t(kThreads * kLinhas + 1));
    EXPECT_TRUE(linhas[0].ends_with("primeira\r"));
    std::set<std::string> vistas;
    for (auto& l : linhas) {
        ASSERT_TRUE(l.ends_with('\r'));
        l.pop_back();
        ASSERT_TRUE(std::regex_match(l, formato)) << l;
        // The time is left out, so a line written twice in different seconds still counts as a
        // duplicate. With 8 * 500 + 1 = 4001 lines, the set must also hold 4001.
        vistas.insert(l.substr(l.find("-> ")));
    }
    EXPECT_EQ(vistas.size(), linhas.size());
}

TEST(Log, MissingFolderMeansNoLogAndNoError) {
    PastaTemporaria t;
    ArquivoLog log(t.p / "logs" / "servidor.log");
    EXPECT_NO_THROW(log.Salvar("perdida"));
    EXPECT_FALSE(fs::exists(t.p / "logs"));
}

TEST(CodePage, DeviceTextConvertsBothWays) {
    CodePage cp;
    EXPECT_EQ(cp.ParaUtf8("Configura\xE7\xE3o \x80"), "Configuração €");
    EXPECT_EQ(cp.DeUtf8("Configuração €"), "Configura\xE7\xE3o \x80");
    // One "?" for each character, not for each of its three UTF-8 bytes.
    EXPECT_EQ(cp.DeUtf8("日本"), "??");
    EXPECT_EQ(cp.ParaUtf8("a\x81z"), "a\xC2\x81z");  // undefined byte keeps its code point
    // ... and so does each byte of a malformed sequence from a UTF-8 device (the obsolete
    // five-byte form iconv lets through), so what is read is always valid UTF-8
    EXPECT_EQ(CodePage("UTF-8").ParaUtf8("\xFA\x99\x99\x99\x99 \xC3\xA9"), "\xC3\xBA\xC2\x99\xC2\x99\xC2\x99\xC2\x99 \xC3\xA9");
    EXPECT_EQ(CodePage("ISO-8859-1").ParaUtf8("\xE9"), "é");
    EXPECT_THROW(CodePage("NAO-EXISTE").ParaUtf8("x"), std::runtime_error);
    EXPECT_THROW(CodePage("NAO-EXISTE").DeUtf8("x"), std::runtime_error);  // plain ASCII too
    // ASCII text passes unconverted only where the code page writes ASCII as itself
    EXPECT_EQ(cp.ParaUtf8("show onu 1\r\n"), "show onu 1\r\n");
    // The explicit length keeps the zero byte, which would otherwise end the literal.
    EXPECT_EQ(CodePage("UTF-16LE").ParaUtf8(std::string("a\0", 2)), "a");
    EXPECT_EQ(CodePage("UTF-16LE").DeUtf8("a"), std::string("a\0", 2));
    // exactly, or not at all: what goes to a device never turns into "?"
    EXPECT_EQ(cp.DeUtf8Exato("Configuração €"), "Configura\xE7\xE3o \x80");
    // The first two are valid text with no place in this code page; the last two are not valid
    // UTF-8.
    for (const char* sem : {"日本", "prof-\u0142", "a\xff", "\xC0\xAF"}) EXPECT_EQ(cp.DeUtf8Exato(sem), std::nullopt) << sem;
    // The second byte equals an ASCII backslash, yet belongs to the character.
    EXPECT_EQ(CodePage("SHIFT_JIS").DeUtf8Exato("\u30bd"), "\x83\x5C");
    // and the bytes read back as the very text: SHIFT_JIS writes "~" and "\" as the bytes of
    // U+203E and U+00A5, which iconv does not report as an approximation
    for (const char* muda : {"~", "C:\\x"}) EXPECT_EQ(CodePage("SHIFT_JIS").DeUtf8Exato(muda), std::nullopt) << muda;
}

TEST(CodePage, TextReadInPiecesReadsAsAtOnceWhereverTheCut) {
    // a character cut between two reads (a socket delivers any cut) waits for its end
    const std::pair<const char*, std::string> casos[] = {
        {"UTF-8", "Configura\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"GBK", "\xC4\xFA\xBA\xC3 onu"},
        {"SHIFT_JIS", "\x83\x5C\x82\xA0 x"},
        {"WINDOWS-1252", "a\xE7\x80"},
    };
    for (const auto& [nome, bytes] : casos) {
        const CodePage cp(nome);
        const std::string inteiro = cp.ParaUtf8(bytes);
        // Both ends are included, so one piece may be empty. In the UTF-8 case a cut at 10 leaves
        // \xC3 in incompleto; the second call joins it to \xA7, gives "ç" and must leave
        // incompleto empty.
        for (size_t corte = 0; corte <= bytes.size(); ++corte) {
            std::string incompleto;
            std::string lido = cp.ParaUtf8(std::string_view(bytes).substr(0, corte), incompleto);
            lido += cp.ParaUtf8(std::string_view(bytes).substr(corte), incompleto);
            EXPECT_EQ(lido, inteiro) << nome << " cut at " << corte;
            EXPECT_EQ(incompleto, "") << nome << " cut at " << corte;
        }
    }
    // what can never start a character is read at once, not held
    std::string incompleto;
    EXPECT_EQ(CodePage("UTF-8").ParaUtf8("a\xFF", incompleto), "a\xC3\xBF");
    EXPECT_EQ(incompleto, "");
    // These two bytes begin the three-byte "€", so they are held back raw rather than converted.
    EXPECT_EQ(CodePage("UTF-8").ParaUtf8("b\xE2\x82", incompleto), "b");
    EXPECT_EQ(incompleto, "\xE2\x82");
}

TEST(ScriptSql, TerminatorsCommentsAndTriggerBodies) {
    // SET TERM lines change the terminator and are not returned as commands. While it is "^", the
    // ";" after "X = 1" stays inside the trigger body.
    auto c = ComandosScript(
        "-- comentario\nCREATE TABLE A (X INTEGER);\n\nSET TERM ^ ;\nCREATE TRIGGER T FOR A AS\nBEGIN\n  X = 1;\nEND^\n"
        "SET TERM ; ^\ninsert into a values (1);\n");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], "CREATE TABLE A (X INTEGER)");
    EXPECT_EQ(c[1], "CREATE TRIGGER T FOR A AS\nBEGIN\n  X = 1;\nEND");
    EXPECT_EQ(c[2], "insert into a values (1)");
    EXPECT_GT(ComandosScript(EsquemaAtual()).size(), 20u);
}

TEST(Texto, HelpersAgreeWithTheirContracts) {
    long long v;
    // v has no starting value, so it is read only after the conversion succeeded, which &&
    // guarantees.
    EXPECT_TRUE(ParaInteiro("-12", v) && v == -12);
    EXPECT_FALSE(ParaInteiro("abc", v));
    EXPECT_FALSE(ParaInteiro("12a", v));
    EXPECT_FALSE(ParaInteiro("", v));
    EXPECT_EQ(Aparar("\t x \r\n"), "x");
    // "\r\n" counts as one break, so no empty line appears between "a" and "b".
    EXPECT_EQ(Linhas("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Formatar("porta %s, %d", "211", 5), "porta 211, 5");
}

}  // namespace
}  // namespace orvalis
