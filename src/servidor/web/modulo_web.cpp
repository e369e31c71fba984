/*
 * Turns a non-RPC request into one response, with no state changed between calls. Atender drops
 * the query string, then tries the path as a static file, then the fixed pages, and sends what is
 * left to the home page. ArquivoServivel decides whether a path may be read from disk and with
 * what content type; LerArquivo then loads the path it returned. Template pages take another
 * route: a fixed file name, read directly and filled in by SubstituirTags.
 */
#include "servidor/web/modulo_web.hpp"

#include "common/texto.hpp"
#include "servidor/web/proxy_js.hpp"
#include "servidor/web/referencia_api.hpp"

#include <ctime>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace orvalis {

namespace {

// Also the list of what may be served: ArquivoServivel refuses an extension that is not here, so a
// .json or .svg file in the web folder is not sent. Keys are lower case because the extension is
// lowered before the comparison.
const std::pair<const char*, const char*> kTipos[] = {
    {"css", "text/css"},   {"js", "text/javascript"}, {"png", "image/x-png"}, {"htm", "text/html"},  {"html", "text/html"},
    {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},    {"jpe", "image/jpeg"},  {"gif", "image/gif"},
};

// Location must stay the last header added: Atender changes the target for /console through
// cabecalhos.back().
Resposta Redirecionar() {
    Resposta r;
    r.status = 302;
    r.tipo = "text/html; charset=utf-8";
    r.cabecalhos.emplace_back("Location", "/");
    r.corpo = "<html><body><a href=\"/\">/</a></body></html>";
    return r;
}

// The console's pages run only the scripts of the web folder: no inline script or handler, no
// other origin, no plugin, no framing; a text from a device that slipped into markup stays inert.
constexpr const char* kPoliticaConsole =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

// The second test keeps its closing slash, so "/console/app.js" matches and "/consoles.js" does
// not.
bool DoConsole(const std::string& caminho) { return caminho == "/console" || caminho.rfind("/console/", 0) == 0; }

// Appends without looking for headers of the same name, so it is meant for a fresh response. With
// no-cache a browser may keep a copy but has to ask again before using it.
void ProtegerConsole(Resposta& r) {
    r.cabecalhos.emplace_back("Content-Security-Policy", kPoliticaConsole);
    r.cabecalhos.emplace_back("X-Content-Type-Options", "nosniff");
    r.cabecalhos.emplace_back("Referrer-Policy", "no-referrer");
    r.cabecalhos.emplace_back("Cache-Control", "no-cache");
}

// Reads the whole file into memory, byte for byte. A file that cannot be opened gives an empty
// string, which the caller cannot tell from an empty file.
std::string LerArquivo(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

std::string PaginaInicial() {
    // Both arguments go into the markup unescaped, since the labels carry entities such as
    // &ccedil;. Pass fixed text only.
    auto linha = [](const char* rotulo, const char* valor) {
        return std::string("<tr><td align=\"right\"><b><font face=\"Arial\" size=\"2\" style=\"font-size:10pt\">") + rotulo +
               "</font></b></td><td><i><font face=\"Arial\" size=\"2\" style=\"font-size:10pt\">" + valor + "</font></i></td></tr>\n";
    };
    return "<html>\n<head><title></title></head>\n<body>\n"
           "<table align=\"left\" border=\"0\" cellpadding=\"1\" cellspacing=\"1\" style=\"width: 300px\">\n" +
           linha("Descri&ccedil;&atilde;o:&nbsp;", "Sistema Orvalis") + linha("Vers&atilde;o:&nbsp;", "3.6.1 Beta1") +
           linha("Autor:&nbsp;", "Equipe Orvalis") + linha("Email:&nbsp;", "suporte@orvalis.invalid") +
           "</table>\n<p>&nbsp;</p>\n</body>\n</html>\n";
}

std::string SubstituirTags(const std::string& modelo, const std::function<std::string(const std::string&)>& valor) {
    // Group 1 is the name; whatever follows it up to ">" is dropped, so "<#Host x=1>" asks for
    // "host".
    static const std::regex kTag(R"(<#([A-Za-z0-9_]+)[^>]*>)");
    std::string r;
    auto fim = std::sregex_iterator();
    size_t pos = 0;
    for (auto it = std::sregex_iterator(modelo.begin(), modelo.end(), kTag); it != fim; ++it) {
        // Copies the text between the previous tag and this one. In "a<#Port>b" it adds "a", the
        // tag's value follows, pos becomes 8, and the return adds "b". Values are not scanned
        // again, and any escaping is up to `valor`.
        r += modelo.substr(pos, size_t(it->position()) - pos);
        r += valor(Minusculas((*it)[1].str()));
        pos = size_t(it->position() + it->length());
    }
    return r + modelo.substr(pos);
}

std::optional<fs::path> TWebModule1::ArquivoServivel(const std::string& caminho, std::string& tipo) const {
    // Encoded separators and dot segments never name a file: whatever the path says, it stays
    // inside the web folder.
    std::string baixo = Minusculas(caminho);
    // Tested before decoding: once decoded, "%2f" would look like an ordinary slash and be split
    // as one.
    if (Contem(baixo, "%2f") || Contem(baixo, "%5c") || Contem(caminho, "\\") || Contem(caminho, std::string(1, '\0'))) return std::nullopt;
    std::string decodificado = DecodificarUrl(caminho);
    // an encoded NUL or control character would cut the name the system sees (and change its type)
    for (char c : decodificado)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    // Split after decoding, so "%2e%2e" is seen as ".." and refused below. Empty parts are
    // skipped: "/js//app.js" names the same file as "/js/app.js".
    auto partes = Dividir(decodificado, '/');
    std::vector<std::string> segmentos;
    for (const auto& p : partes) {
        if (p.empty()) continue;
        if (p == "." || p == "..") return std::nullopt;
        segmentos.push_back(p);
    }
    // Templates are not sent raw, with their tags unfilled. A path without segments, such as "/",
    // ends here too.
    if (segmentos.empty() || IgualSemCaixa(segmentos[0], "templates")) return std::nullopt;
    std::string nome = segmentos.back();
    size_t ponto = nome.rfind('.');
    if (ponto == std::string::npos) return std::nullopt;
    std::string ext = Minusculas(nome.substr(ponto + 1));
    const char* achado = nullptr;
    for (auto& [e, t] : kTipos)
        if (ext == e) achado = t;
    if (!achado) return std::nullopt;
    fs::path arquivo = pastaWeb_;
    for (const auto& s : segmentos) arquivo /= s;
    std::error_code ec;
    fs::path real = fs::canonical(arquivo, ec);
    // This call overwrites the `ec` of the one before. A missing file is still refused, because
    // its canonical path came back empty and is not a regular file.
    fs::path raiz = fs::canonical(pastaWeb_, ec);
    if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
    // a symbolic link may not lead out of the web folder
    auto [fimRaiz, _] = std::mismatch(raiz.begin(), raiz.end(), real.begin(), real.end());
    // The comparison goes by whole path components, so with root /srv/web a target in /srv/web2
    // does not pass.
    if (fimRaiz != raiz.end()) return std::nullopt;
    // Checks the templates folder again on the resolved path, since a link elsewhere in the web
    // folder could lead into it.
    fs::path relativo = fs::relative(real, raiz, ec);
    if (ec || (!relativo.empty() && IgualSemCaixa(relativo.begin()->string(), "templates"))) return std::nullopt;
    // Written only on success, and taken from the requested name, not from the name of a link's
    // target.
    tipo = achado;
    return real;
}

Resposta TWebModule1::PaginaDeModelo(const Requisicao& req, const std::string& modelo) const {
    std::string texto = LerArquivo(pastaWeb_ / "templates" / modelo);
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char agora[32];
    std::strftime(agora, sizeof agora, "%d/%m/%Y %H:%M:%S", &tm);
    std::string host = req.Cabecalho("Host");
    // "srv:8080" becomes "srv". A host with a bracket is kept whole, because its last colon may be
    // part of an IPv6 address.
    if (auto dp = host.rfind(':'); dp != std::string::npos && host.find(']') == std::string::npos) host = host.substr(0, dp);
    Resposta r;
    r.tipo = "text/html; charset=utf-8";
    r.corpo = SubstituirTags(texto, [&](const std::string& tag) -> std::string {
        if (tag == "urlpath") return "";
        if (tag == "port") return std::to_string(req.portaLocal);
        // The Host header comes from the client, so it is escaped before it enters the page.
        if (tag == "host") return EscaparHtml(host);
        if (tag == "classname") return "TMetodosFH";
        if (tag == "loginrequired") return "false";
        if (tag == "serverfunctionsjs") return "/js/serverfunctions.js";
        if (tag == "servertime") return agora;
        // An unknown tag disappears from the page instead of showing as text.
        return "";
    });
    return r;
}

Resposta TWebModule1::Atender(const Requisicao& req) const {
    std::string caminho = req.alvo.substr(0, req.alvo.find('?'));
    if (caminho == "/console") {  // relative links of the console resolve under its folder
        Resposta r = Redirecionar();
        r.cabecalhos.back().second = "/console/";
        return r;
    }
    std::string tipo;
    // A folder path has no extension and would be refused, so "/console/" is mapped to its index
    // page. Files come before the fixed pages below, but cannot hide them: those paths have no
    // extension or, for openapi.json, one that is not in kTipos.
    if (auto arquivo = ArquivoServivel(caminho == "/console/" ? "/console/index.html" : caminho, tipo)) {
        Resposta r;
        r.tipo = tipo;
        r.corpo = LerArquivo(*arquivo);
        if (DoConsole(caminho)) ProtegerConsole(r);
        return r;
    }
    if (caminho == "/ReverseString") return PaginaDeModelo(req, "reversestring.html");
    if (caminho == "/api" || caminho == "/api/") {
        Resposta r;
        r.tipo = "text/html; charset=utf-8";
        r.corpo = ReferenciaHtml(registro_);
        return r;
    }
    if (caminho == "/api/openapi.json") {
        Resposta r;
        r.tipo = "application/json";
        r.corpo = ReferenciaOpenApi(registro_, req.Cabecalho("Host"));
        return r;
    }
    if (caminho.empty() || caminho == "/") {
        Resposta r;
        r.tipo = "text/html; charset=utf-8";
        r.corpo = PaginaInicial();
        return r;
    }
    return Redirecionar();  // the server-function-invoker page is never offered either
}

}  // namespace orvalis
