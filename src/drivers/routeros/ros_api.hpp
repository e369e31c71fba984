#pragma once
// The RouterOS API protocol: words and sentences on one TCP connection, logged in, with
// tagged requests whose replies may interleave.
#include "common/codepage.hpp"
#include "drivers/comum/leitor_bytes.hpp"
#include "drivers/comum/limites.hpp"
#include "drivers/comum/transporte.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalis::routeros {

struct TRosApiWord {
    std::string Name;
    std::string Value;
    bool operator==(const TRosApiWord&) const = default;
};

// Word 0 holds the reply type ("!re", "!done", "!trap") in Name.
using TRosApiSentence = std::vector<TRosApiWord>;

// Protocol, time-out and usage errors of the client, with the texts callers report.
struct ErroRos : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The length prefix of a word: 1 to 5 bytes.
std::string CodificarTamanho(uint32_t tamanho);
// The first byte of a length prefix: the bits of the length it carries and how many bytes
// follow (0xF0 to 0xF7: four; 0xF8 and above raise "Reserved control byte received, cannot proceed").
uint32_t DecodificarPrimeiroByte(uint8_t primeiro, int& seguintes);
// A received word split at the first "=" from its second character on.
TRosApiWord DividirPalavra(const std::string& palavra);
// The answer to a login challenge: "00" and the MD5 of a zero byte, the password and the
// challenge, in lower-case hexadecimal.
std::string RespostaDesafio(const std::string& senha, const std::string& desafio);
// Lower-case hexadecimal text to bytes; raises "Invalid hex value".
std::string HexToStr(const std::string& hex);

class TRosApiClient;

class TRosApiResult {
public:
    TRosApiResult(TRosApiClient& cliente, std::string tag) : Client(&cliente), Tag(std::move(tag)) {}

    bool GetOne(bool Wait);
    bool GetAll();
    void Next();
    void Cancel();

    const TRosApiSentence& Values() const;
    std::string ValueByName(const std::string& nome) const;
    size_t RowsCount() const { return Sentences.size(); }
    bool Eof() const { return Sentences.empty(); }
    bool Trap() const { return FTrap; }
    bool Done() const { return FDone; }

    TRosApiClient* Client;
    std::string Tag;
    std::deque<TRosApiSentence> Sentences;

private:
    bool FTrap = false;
    bool FDone = false;
};

class TRosApiClient {
public:
    TRosApiClient();  // over a TCP socket
    explicit TRosApiClient(std::unique_ptr<Transporte> transporte);

    bool Connect(const std::string& Hostname, const std::string& Username, const std::string& Password, const std::string& Port);
    bool SSLConnect(const std::string& Hostname, const std::string& Username, const std::string& Password, const std::string& Port);
    void Disconnect();

    std::unique_ptr<TRosApiResult> Query(const std::vector<std::string>& Request, bool GetAllAfterQuery);
    bool Execute(const std::vector<std::string>& Request);
    static std::string GetWordValueByName(const TRosApiSentence& Sentence, const std::string& Name, bool RaiseErrorIfNotFound);

    int Timeout = 30000;
    // The longest word taken from the router; a longer length prefix ends the session (the word
    // would be held in memory whole).
    size_t LimitePalavra = LimiteRespostaDispositivo();
    // For SSLConnect: a CA file that signs the routers' certificates, besides the system's.
    std::string ArquivoCA;
    const std::string& LastError() const { return FLastError; }
    void DefinirCodePage(CodePage cp) { codePage_ = std::move(cp); }

    // Used by results: the next sentence of a tag, from the kept ones or from the wire.
    std::optional<TRosApiSentence> ProximaSentenca(const std::string& tag, bool esperar);
    void DefinirErro(std::string e) { FLastError = std::move(e); }
    void AcrescentarErro(const std::string& e) { FLastError += (FLastError.empty() ? "" : "; ") + e; }

private:
    // Connects (over TLS when asked) and logs in.
    bool Abrir(const std::string& Hostname, const std::string& Username, const std::string& Password, const std::string& Port, bool tls);
    bool Entrar(const std::string& usuario, const std::string& senha);
    std::string CodificarPalavra(const std::string& palavra) const;
    // The text in the code page, exactly; ErroValor naming `campo` when it cannot be.
    std::string NoCodePage(const std::string& campo, const std::string& texto) const;
    std::optional<std::string> ReceberPalavra(bool esperar);
    std::optional<TRosApiSentence> ReceberSentenca(bool esperar);

    uint32_t FNextTag = 1;
    std::unique_ptr<Transporte> FSock;
    LeitorBytes FLeitor{*FSock};
    std::string FLastError;
    std::deque<TRosApiSentence> Sentences;  // received for tags nobody asked for yet
    std::optional<std::string> fatal_;      // the router ended the session
    CodePage codePage_;
};

}  // namespace orvalis::routeros
