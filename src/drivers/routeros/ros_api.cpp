/*
 * Speaks the RouterOS API protocol over one connection: opens it, logs in, sends tagged requests
 * and sorts the replies back to the request they answer. Query writes length-prefixed words and
 * returns a result bound to its tag; that result pulls sentences through ProximaSentenca, which
 * reads the stream and sets aside sentences of other tags. Connect or SSLConnect comes first, and
 * also clears the kept sentences and fatal text of an earlier session. A refusal by the router
 * shows as Trap and LastError, while protocol and time-out failures raise ErroRos.
 */
#include "drivers/routeros/ros_api.hpp"

#include "drivers/comum/valor_recusado.hpp"

#include "common/texto.hpp"
#include "drivers/comum/chamada_externa.hpp"
#include "drivers/comum/socket_tcp.hpp"

#include <openssl/evp.h>

#include <cstdio>

namespace orvalis::routeros {

// The top bits of the first byte tell how many bytes follow, so the middle ranges OR in a marker
// before writing high byte first. For 200, 200 | 0x8000 is 0x80C8, sent as 80 C8; 0x4000 goes out
// as C0 40 00.
std::string CodificarTamanho(uint32_t n) {
    std::string r;
    if (n < 0x80) {
        r += char(n);
    } else if (n < 0x4000) {
        n |= 0x8000;
        r += char(n >> 8), r += char(n);
    } else if (n < 0x200000) {
        n |= 0xC00000;
        r += char(n >> 16), r += char(n >> 8), r += char(n);
    } else if (n < 0x10000000) {
        n |= 0xE0000000;
        r += char(n >> 24), r += char(n >> 16), r += char(n >> 8), r += char(n);
    } else {
        r += char(0xF0), r += char(n >> 24), r += char(n >> 16), r += char(n >> 8), r += char(n);
    }
    return r;
}

// Masks off the marker and leaves the highest bits of the length; ReceberPalavra shifts the
// following bytes in below them. For 80 C8 this gives 0 with one byte to follow, and (0 << 8) |
// 0xC8 is 200.
uint32_t DecodificarPrimeiroByte(uint8_t b, int& seguintes) {
    if (b < 0x80) return seguintes = 0, b;
    if (b < 0xC0) return seguintes = 1, b & 0x3F;
    if (b < 0xE0) return seguintes = 2, b & 0x1F;
    if (b < 0xF0) return seguintes = 3, b & 0x0F;
    if (b < 0xF8) return seguintes = 4, 0;
    throw ErroRos("Reserved control byte received, cannot proceed");
}

// Searching from index 1 passes over the "=" that opens an attribute: "=name=a=b" gives Name
// "=name" and Value "a=b".
TRosApiWord DividirPalavra(const std::string& palavra) {
    size_t igual = palavra.size() > 1 ? palavra.find('=', 1) : std::string::npos;
    if (igual == std::string::npos) return {palavra, ""};
    return {palavra.substr(0, igual), palavra.substr(igual + 1)};
}

// Odd lengths and upper-case digits are refused up front, so the lambda only meets 0-9 and a-f:
// "1f" becomes 1 * 16 + 15 = 31.
std::string HexToStr(const std::string& hex) {
    if (hex.size() % 2 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) throw ErroRos("Invalid hex value");
    std::string r;
    auto v = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (size_t i = 0; i < hex.size(); i += 2) r += char(v(hex[i]) * 16 + v(hex[i + 1]));
    return r;
}

std::string RespostaDesafio(const std::string& senha, const std::string& desafio) {
    std::string dados = std::string(1, '\0') + senha + desafio;
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(dados.data(), dados.size(), d, &n, EVP_md5(), nullptr);
    std::string r;
    char b[3];
    for (unsigned i = 0; i < n; ++i) std::snprintf(b, sizeof b, "%02x", d[i]), r += b;
    return "00" + r;
}

// --- client -----------------------------------------------------------------------------

TRosApiClient::TRosApiClient() : TRosApiClient(std::make_unique<SocketTcp>()) {}
// FLeitor is initialised from *FSock, so the transport must not be null and FSock must stay
// declared before FLeitor.
TRosApiClient::TRosApiClient(std::unique_ptr<Transporte> transporte) : FSock(std::move(transporte)) {}

bool TRosApiClient::Connect(const std::string& Hostname, const std::string& Username, const std::string& Password,
                            const std::string& Port) {
    return Abrir(Hostname, Username, Password, Port, false);
}

bool TRosApiClient::SSLConnect(const std::string& Hostname, const std::string& Username, const std::string& Password,
                               const std::string& Port) {
    return Abrir(Hostname, Username, Password, Port, true);
}

// State of the previous session goes first: old sentences, unread bytes or a fatal text would
// otherwise mix into the new one. A bad port, a failed connection or a refused login returns
// false; errors during the login exchange raise.
bool TRosApiClient::Abrir(const std::string& Hostname, const std::string& Username, const std::string& Password,
                          const std::string& Port, bool tls) {
    FLastError.clear();
    fatal_.reset();
    Sentences.clear();
    FLeitor.Descartar();
    long long porta = 0;
    if (!ParaInteiro(Port, porta) || porta < 1 || porta > 65535) {
        FLastError = "Invalid port: " + Port;
        return false;
    }
    std::string erro;
    if (!FSock->Conectar({Hostname, int(porta), Timeout, tls, ArquivoCA}, erro)) {
        FLastError = erro;
        FSock->Fechar();
        return false;
    }
    return Entrar(Username, Password);
}

void TRosApiClient::Disconnect() { FSock->Fechar(); }

bool TRosApiClient::Entrar(const std::string& usuario, const std::string& senha) {
    // A bare /login asks whether the router wants a challenge answered. GetAll drops a "!done"
    // without attributes, so an empty result here means there is no challenge.
    auto primeiro = Query({"/login"}, true);
    std::vector<std::string> pedido;
    if (!primeiro->Eof() && !primeiro->Values().empty() && primeiro->Values()[0].Name != "!done")
        throw ErroRos("Invalid response: '" + primeiro->Values()[0].Name + "', expected '!done'");
    bool temDesafio = !primeiro->Eof() && !GetWordValueByName(primeiro->Values(), "=ret", false).empty();
    if (temDesafio) {
        // challenge-response (routers before 6.43)
        std::string desafio = HexToStr(primeiro->ValueByName("=ret"));
        // MD5 works on bytes, so the password is put in the code page before hashing; the other
        // words are converted when Query encodes them.
        pedido = {"/login", "=name=" + usuario, "=response=" + RespostaDesafio(NoCodePage("password", senha), desafio)};
    } else {
        // routers since 6.43 take the name and password as they are
        pedido = {"/login", "=name=" + usuario, "=password=" + senha};
    }
    auto segundo = Query(pedido, true);
    // The router's message stays in LastError, where GetAll put it.
    if (segundo->Trap()) {
        FSock->Fechar();
        return false;
    }
    return true;
}

std::string TRosApiClient::NoCodePage(const std::string& campo, const std::string& texto) const {
    auto bytes = codePage_.DeUtf8Exato(texto);
    if (!bytes) throw ErroValor(campo, "contém caractere que a página de código " + codePage_.Nome() + " não representa");
    return std::move(*bytes);
}

std::string TRosApiClient::CodificarPalavra(const std::string& palavra) const {
    // a value the code page cannot hold is refused, not sent changed ("?" in its place); the
    // field is the attribute's name ("=comment=..." is comment), or the command itself
    std::string campo = palavra.substr(0, palavra.find('=', 1));
    if (!campo.empty() && campo[0] == '=') campo.erase(0, 1);
    std::string bytes = NoCodePage(campo, palavra);
    // The prefix counts bytes after conversion, which can differ in number from the UTF-8 text.
    return CodificarTamanho(uint32_t(bytes.size())) + bytes;
}

// Returns nullopt only when `esperar` is false and no first byte is there yet. Once a word has
// begun, its remaining bytes are waited for up to Timeout, so a poll does not stop in mid-word.
std::optional<std::string> TRosApiClient::ReceberPalavra(bool esperar) {
    auto TempoEsgotadoRos = [](const char* texto) {
        NotarTempoEsgotado();
        return ErroRos(texto);
    };
    auto falhaFechado = [] { return ErroRos("Connection closed by the router"); };
    uint8_t b;
    Transporte::Leitura l = FLeitor.LerByte(b, esperar ? Timeout : 0);
    if (l == Transporte::Leitura::TempoEsgotado) {
        if (!esperar) return std::nullopt;
        throw TempoEsgotadoRos("Socket recv timeout in SockRecvByte");
    }
    if (l != Transporte::Leitura::Ok) throw falhaFechado();
    int extra;
    uint32_t tamanho = DecodificarPrimeiroByte(b, extra);
    for (int i = 0; i < extra; ++i) {
        l = FLeitor.LerByte(b, Timeout);
        if (l == Transporte::Leitura::TempoEsgotado) throw TempoEsgotadoRos("Socket recv timeout in SockRecvByte");
        if (l != Transporte::Leitura::Ok) throw falhaFechado();
        tamanho = (tamanho << 8) | b;
    }
    if (tamanho > LimitePalavra) {
        // the rest of the stream cannot be read past it: the session ends here
        FSock->Fechar();
        FLeitor.Descartar();
        fatal_ = "Word of " + std::to_string(tamanho) + " bytes from the router, above the limit of " + std::to_string(LimitePalavra);
        throw ErroRos(*fatal_);
    }
    std::string texto;
    if (tamanho > 0) {
        l = FLeitor.LerExato(tamanho, texto, Timeout);
        if (l == Transporte::Leitura::TempoEsgotado) throw TempoEsgotadoRos("Socket recv timeout in SockRecvBufferStr");
        if (l != Transporte::Leitura::Ok) throw falhaFechado();
    }
    return codePage_.ParaUtf8(texto);
}

// Empty words before a sentence are skipped. Only the wait for the first word may give up; the
// rest are read with `esperar` true, which returns a word or raises, so the dereference below
// holds.
std::optional<TRosApiSentence> TRosApiClient::ReceberSentenca(bool esperar) {
    std::optional<std::string> primeira;
    do {
        primeira = ReceberPalavra(esperar);
        if (!primeira) return std::nullopt;
    } while (primeira->empty());
    TRosApiSentence s{{*primeira, ""}};
    for (;;) {
        std::string p = *ReceberPalavra(true);
        if (p.empty()) break;
        s.push_back(DividirPalavra(p));
    }
    return s;
}

// Kept sentences are searched oldest first, which preserves the order within a tag, and only then
// is the stream read.
std::optional<TRosApiSentence> TRosApiClient::ProximaSentenca(const std::string& tag, bool esperar) {
    auto tirarTag = [](TRosApiSentence s) {
        // GetAll takes a "!done" with more than one word as carrying data, so the tag must be gone
        // by then.
        std::erase_if(s, [](const TRosApiWord& w) { return w.Name == ".tag"; });
        return s;
    };
    for (auto it = Sentences.begin(); it != Sentences.end(); ++it)
        if (GetWordValueByName(*it, ".tag", false) == tag) {
            TRosApiSentence s = std::move(*it);
            Sentences.erase(it);
            return tirarTag(std::move(s));
        }
    // Checked after the kept sentences, so replies received before the session ended can still be
    // read.
    if (fatal_) throw ErroRos(*fatal_);
    for (;;) {
        std::optional<TRosApiSentence> s = ReceberSentenca(esperar);
        if (!s) return std::nullopt;
        bool temTag = false;
        for (size_t i = 1; i < s->size(); ++i) temTag |= (*s)[i].Name == ".tag";
        if (!temTag) {
            if ((*s)[0].Name == "!fatal") {
                // the router ends the session: every request on it fails with its text
                std::string texto = s->size() > 1 ? (*s)[1].Name + ((*s)[1].Value.empty() ? "" : "=" + (*s)[1].Value) : "!fatal";
                fatal_ = texto;
                FSock->Fechar();
                throw ErroRos(texto);
            }
            throw ErroRos("API Word '.tag' not found in sentence");
        }
        if (GetWordValueByName(*s, ".tag", false) == tag) return tirarTag(std::move(*s));
        // Belongs to another request; its own result will find it here.
        Sentences.push_back(std::move(*s));
    }
}

// The result points back to this client, which must outlive it. Tags count up in hexadecimal
// ("0001", "0002") and do not restart on reconnection. A "!trap" does not raise here: callers
// check Trap().
std::unique_ptr<TRosApiResult> TRosApiClient::Query(const std::vector<std::string>& Request, bool GetAllAfterQuery) {
    FLastError.clear();
    char tag[16];
    std::snprintf(tag, sizeof tag, "%04X", FNextTag++);
    auto resultado = std::make_unique<TRosApiResult>(*this, tag);
    if (fatal_) throw ErroRos(*fatal_);
    std::string sentenca;  // the whole request in one write
    for (const std::string& palavra : Request) sentenca += CodificarPalavra(palavra);
    sentenca += CodificarPalavra(std::string(".tag=") + tag);
    // An empty word encodes as a single zero byte, which ends the sentence.
    sentenca += CodificarPalavra("");
    if (!FSock->Enviar(sentenca)) throw ErroRos("Socket send error: " + FSock->UltimoErro());
    if (GetAllAfterQuery && !resultado->GetAll()) throw ErroRos("Cannot GetAll: " + FLastError);
    return resultado;
}

// False means the router answered with a trap; rows are discarded, and other failures raise.
bool TRosApiClient::Execute(const std::vector<std::string>& Request) { return !Query(Request, true)->Trap(); }

// Word 0 is the reply type and is skipped. "ret" and "=ret" both match the received "=ret";
// without raising, a missing word and an empty value look the same.
std::string TRosApiClient::GetWordValueByName(const TRosApiSentence& Sentence, const std::string& Name, bool RaiseErrorIfNotFound) {
    for (size_t i = 1; i < Sentence.size(); ++i)
        if (Sentence[i].Name == Name || Sentence[i].Name == "=" + Name) return Sentence[i].Value;
    if (RaiseErrorIfNotFound) throw ErroRos("API Word '" + Name + "' not found in sentence");
    return {};
}

// --- result -----------------------------------------------------------------------------

bool TRosApiResult::GetAll() {
    Client->DefinirErro("");
    FTrap = false;
    for (;;) {
        // Waiting calls return a sentence or raise, so the optional is never empty here.
        TRosApiSentence s = *Client->ProximaSentenca(Tag, true);
        const std::string& tipo = s[0].Name;
        // A trap does not end the reply: reading goes on to "!done", and several messages are
        // joined with "; ".
        if (tipo == "!trap") {
            FTrap = true;
            Client->AcrescentarErro(TRosApiClient::GetWordValueByName(s, "=message", false));
        } else if (tipo == "!done") {
            FDone = true;
            // A "!done" with attributes, such as the login's "=ret", is kept as a row; a plain one
            // is not counted.
            if (s.size() > 1) Sentences.push_back(std::move(s));
            return true;
        } else if (tipo == "!empty") {
            // a query without rows (RouterOS 7.18 and later): no row, no error
        } else {
            Sentences.push_back(std::move(s));
        }
    }
}

// Holds one sentence at a time, replacing whatever was there. Unlike GetAll, it also keeps "!trap"
// and plain "!done" sentences, so callers should check Trap() and Done().
bool TRosApiResult::GetOne(bool Wait) {
    Client->DefinirErro("");
    FTrap = false;
    Sentences.clear();
    std::optional<TRosApiSentence> s = Client->ProximaSentenca(Tag, Wait);
    if (!s) {
        // An empty sentence stands in, so Values() does not raise and ValueByName gives "" after a
        // poll that found nothing.
        Sentences.emplace_back();
        return false;
    }
    if ((*s)[0].Name == "!trap") {
        FTrap = true;
        Client->DefinirErro(TRosApiClient::GetWordValueByName(*s, "=message", false));
    }
    FDone = (*s)[0].Name == "!done";
    Sentences.push_back(std::move(*s));
    return true;
}

void TRosApiResult::Next() {
    Client->DefinirErro("");
    if (!Sentences.empty()) Sentences.pop_front();
}

// The cancel request has its own tag; sentences of this result arriving meanwhile are kept by the
// client and can still be read.
void TRosApiResult::Cancel() {
    if (!Client->Execute({"/cancel", "=tag=" + Tag})) throw ErroRos("Cannot cancel: " + Client->LastError());
}

// The reference points into the queue, so Next or GetOne invalidates it.
const TRosApiSentence& TRosApiResult::Values() const {
    if (Sentences.empty()) throw ErroRos("No values - use Get* first?");
    return Sentences.front();
}

std::string TRosApiResult::ValueByName(const std::string& nome) const {
    return TRosApiClient::GetWordValueByName(Values(), nome, false);
}

}  // namespace orvalis::routeros
