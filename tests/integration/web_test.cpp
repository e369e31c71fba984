// The web module: home page, redirects, static files kept inside the web folder, the template
// page and the generated client proxy, over HTTP against a running server.
#include "servidor/methods/grupos.hpp"
#include "servidor/web/modulo_web.hpp"
#include "support/servidor_vivo.hpp"

#include <cstdio>
#include <regex>

namespace fs = std::filesystem;

namespace orvalis {
namespace {

// Requests pages from a running server that works on its own copy of the web folder, so tests can
// add links, append to files and change their times without touching the sources. Get opens a new
// connection to the fixture's port for each request. The tests go from plain answers and redirects
// to template tags and the generated client script, and the last one has headless Chromium load a
// page that uses that script.
class Web : public teste::ServidorVivo {
protected:
    void SetUp() override {
        // Removing the old folder first keeps a script generated earlier from surviving, which the
        // proxy test relies on. The copy is made before the base SetUp, so the pages are in place
        // by the time the server runs.
        fs::remove_all(raiz.Raiz() / "bin/www");
        fs::copy(ORVALIS_FONTE "/www", raiz.Raiz() / "bin/www", fs::copy_options::recursive);
        teste::ServidorVivo::SetUp();
    }
    teste::RespostaHttp Get(const std::string& alvo) { return teste::ConexaoHttp(porta).Pedir("GET", alvo); }
};

TEST_F(Web, HomePageRedirectsAndStaticFiles) {
    auto home = Get("/");
    EXPECT_EQ(home.status, 200);
    // rfind with position 0 is a prefix test, so a charset after the type is accepted.
    EXPECT_EQ(home.Cabecalho("content-type").rfind("text/html", 0), 0u);
    EXPECT_NE(home.corpo.find("Sistema Orvalis"), std::string::npos);
    EXPECT_NE(home.corpo.find("3.6.1 Beta1"), std::string::npos);
    EXPECT_NE(home.corpo.find("Descri&ccedil;&atilde;o:&nbsp;"), std::string::npos);

    // Unknown names, hidden templates and paths that climb out all get the same redirect. Some are
    // percent-encoded: %2e is a dot and %2f a slash, so /js%2f..%2f..%2fetc%2fhosts has to be
    // judged in its decoded form too. No file fora.css exists yet; it is created as a link below.
    for (const char* alvo : {"/qualquer", "/ServerFunctionInvoker", "/templates/reversestring.html", "/leia-me.txt",
                             "/../../etc/passwd", "/js/../../etc/hostname", "/%2e%2e/%2e%2e/etc/passwd", "/js%2f..%2f..%2fetc%2fhosts",
                             "/templates%2Fserverfunctioninvoker.html", "/Templates/reversestring.html", "/fora.css"}) {
        auto r = Get(alvo);
        EXPECT_EQ(r.status, 302) << alvo;
        EXPECT_EQ(r.Cabecalho("location"), "/") << alvo;
    }
    // a symbolic link that leads out of the web folder is not followed
    fs::create_symlink("/etc/hostname", raiz.Raiz() / "bin/www/fora.css");
    EXPECT_EQ(Get("/fora.css").status, 302);

    auto css = Get("/estilo.css");
    EXPECT_EQ(css.status, 200);
    EXPECT_EQ(css.Cabecalho("content-type"), "text/css");
    EXPECT_NE(css.corpo.find("font-family"), std::string::npos);
    EXPECT_EQ(Get("/cliente.html").Cabecalho("content-type"), "text/html");
}

TEST_F(Web, TemplatePageHasItsTagsReplaced) {
    auto r = Get("/ReverseString");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.corpo.find("<#"), std::string::npos);
    EXPECT_NE(r.corpo.find(":" + std::to_string(porta) + ", classe TMetodosFH"), std::string::npos);
    EXPECT_NE(r.corpo.find("src=\"/js/serverfunctions.js\""), std::string::npos);
    // The callback gets the tag name in lower case and without attributes, so <#HOST x=1> arrives
    // as host. Unknown names reach it as well.
    EXPECT_EQ(SubstituirTags("a<#ClassName>b<#nada>c<#HOST x=1>", [](const std::string& t) { return "[" + t + "]"; }),
              "a[classname]b[nada]c[host]");
}

TEST_F(Web, ClientProxyIsGeneratedOnceAndAgainForANewerExecutable) {
    const fs::path js = raiz.Raiz() / "bin/www/js/serverfunctions.js";
    // The copied folder must lack the script, so that the request below is what creates it.
    ASSERT_FALSE(fs::exists(js));
    auto r = Get("/js/serverfunctions.js");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.Cabecalho("content-type"), "text/javascript");
    ASSERT_TRUE(fs::exists(js));
    // Walks the registry itself, so a method registered later is checked without a change here.
    for (const Metodo& m : RegistroMetodos().Metodos())
        EXPECT_NE(r.corpo.find("    " + m.nome + ": function ("), std::string::npos) << m.nome;
    EXPECT_NE(r.corpo.find("Login: function (Login, Senha) { return chamar('Login', [Login, Senha]); }"), std::string::npos);
    EXPECT_NE(r.corpo.find("/datasnap/callback?client="), std::string::npos);

    // newer than the executable: served as it is
    { std::ofstream(js, std::ios::app) << "// marca\n"; }
    // The marker can appear only if the file was served and not generated again. The block above
    // closes the stream, so the text is on disk before this request.
    EXPECT_NE(Get("/js/serverfunctions.js").corpo.find("// marca"), std::string::npos);
    // older than the executable (as after an upgrade): generated again
    fs::last_write_time(js, fs::last_write_time(ExecutavelAtual()) - std::chrono::hours(1));
    EXPECT_EQ(Get("/js/serverfunctions.js").corpo.find("// marca"), std::string::npos);
}

// A real browser loads a page that calls the server through the generated client.
TEST_F(Web, BrowserCallsTheServerThroughTheGeneratedClient) {
    const char* chromium = "/usr/bin/chromium";
    ASSERT_TRUE(fs::exists(chromium)) << "chromium is installed by scripts/build";
    std::string url = "http://127.0.0.1:" + std::to_string(porta) + "/cliente.html?login=admin&senha=admin-senha";
    std::string perfil = (raiz.Raiz() / "chromium").string();
    // Shared by both browser runs. The virtual time budget gives the page 10000 ms of virtual time
    // for its calls before the DOM or the picture is taken.
    std::string opcoes = std::string(chromium) +
                         " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                         " --disable-component-update --disable-sync --disable-dev-shm-usage --user-data-dir=" + perfil +
                         " --virtual-time-budget=10000 ";
    std::string dom;
    // The single quotes keep the shell from treating the & in the address as the end of the
    // command.
    FILE* p = ::popen((opcoes + "--dump-dom '" + url + "' 2>/dev/null").c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) dom.append(buf, n);
    ::pclose(p);
    std::smatch m;
    // Captures the text of the element estado, which the page sets to its final state. ASSERT,
    // because m[1] is read next.
    ASSERT_TRUE(std::regex_search(dom, m, std::regex(R"(id="estado">([^<]*)<)"))) << dom;
    EXPECT_EQ(m[1].str(), "concluido") << dom;
    // The answer is a time with milliseconds, in the form 12:34:56 789.
    EXPECT_TRUE(std::regex_search(dom, std::regex(R"(id="teste">\d\d:\d\d:\d\d \d\d\d<)"))) << dom;
    EXPECT_NE(dom.find("id=\"login\">ok, Nome admin<"), std::string::npos);
    EXPECT_NE(dom.find("id=\"admin\">true<"), std::string::npos);
    std::string captura = ORVALIS_BUILD "/cliente-web.png";
    std::system((opcoes + "--window-size=900,500 --screenshot=" + captura + " '" + url + "' >/dev/null 2>&1").c_str());
    EXPECT_TRUE(fs::exists(captura));
}

}  // namespace
}  // namespace orvalis
