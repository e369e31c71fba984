/*
 * Walks the SNMP variables of one remote host and prints each as a line of text. TratarOpcao turns
 * command-line options into members, and Rodar then builds a net-snmp session from them, opens it
 * and asks for variable after variable until the last wanted OID, the end of the agent's view or
 * an error. The helpers above the class methods turn OIDs, values, types and error codes into
 * text. The walk's position is the last OID printed: it starts at oidInicial_, must grow with each
 * variable and is what the next request asks after. Variable lines go through buffered printf,
 * while messages go through Escrever, which flushes, so the two stay in order.
 */
#include "trawlix/trawlix.hpp"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace orvalis {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 0x7F can be.
std::string Minusculas(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads pairs of hex digits, with or without a 0x prefix: "0x80001f" becomes the bytes 80 00 1f.
// An odd number of digits is refused, not padded. When a later pair is bad, `bytes` already holds
// the pairs before it, so its content counts only when the answer is true.
bool LerHex(const std::string& texto, std::vector<uint8_t>& bytes) {
    std::string t = texto;
    // The prefix is dropped only when something follows it; a lone "0x" stays as a pair and fails
    // below at the 'x'.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
    if (t.size() % 2) return false;
    bytes.clear();
    for (size_t i = 0; i < t.size(); i += 2) {
        char* fim = nullptr;
        std::string par = t.substr(i, 2);
        long v = std::strtol(par.c_str(), &fim, 16);
        // strtol alone would accept a sign or a space as the first character of the pair ("+1", "
        // 1"), so that one is checked separately; *fim catches a bad second digit.
        if (*fim || !std::isxdigit(static_cast<unsigned char>(par[0]))) return false;
        bytes.push_back(uint8_t(v));
    }
    return true;
}

// The numbers are the BER tags as they come in the variable: the universal types are low, and the
// SNMP application types start at 64 (0x40), so Counter32 is 0x41, or 65. These names go into the
// output lines, where a reader may depend on their spelling.
const char* NomeTipo(int tipo) {
    switch (tipo) {
        case 2: return "Integer";
        case 3: return "Bits";
        case 4: return "OctetString";
        case 5: return "Null";
        case 6: return "OID";
        case 64: return "IpAddress";
        case 65: return "Counter32";
        case 66: return "Gauge32";
        case 67: return "TimeTicks";
        case 68: return "Opaque";
        case 70: return "Counter64";
        default: return "<Unknown>";
    }
}

// Takes an errstat from 1 to 18 only: the status less one is the index, so 2 gives the second
// text, noSuchName. There is no check here; Rodar tests the range before calling, and a text added
// to the table needs that upper bound raised too.
const char* TextoErro(long status) {
    static const char* const kTextos[] = {
        "Response PDU Too Big (tooBig(1))", "Variable does not exist (noSuchName(2))", "Bad value (badValue(3))",
        "Read Only (readOnly(4))", "General Error (genErr(5))", "Cannot access variable (noAccess(6))",
        "Wrong Type (wrongType(7))", "Wrong Length (wrongLength(8))", "Wrong Encoding (wrongEncoding(9))",
        "Wrong Value (wrongValue(10))", "Creation Not Allowed (noCreation(11))",
        "Inconsistent Value (inconsistentValue(12))", "Resource Unavailable (resourceUnavailable(13))",
        "Commit Failed (commitFailed(14))", "Undo Failed (undoFailed(15))", "Authorization Error (authorizationError(16))",
        "Not Writable (notWritable(17))", "Inconsistent Name (inconsistentName(18))"};
    return kTextos[status - 1];
}

// The text of a v3 report, by the report's OID.
const char* TextoRelatorioPorOid(const std::string& oid) {
    // The OIDs are whole instances, with the final .0 and no leading dot, because they are
    // compared as strings with what TextoOid gives.
    static const std::pair<const char*, const char*> kRelatorios[] = {
        {"1.3.6.1.6.3.15.1.1.1.0", "Unsupported SecurityLevel (SNMPv3)"},
        {"1.3.6.1.6.3.15.1.1.2.0", "Message not in TimeWindow (SNMPv3)"},
        {"1.3.6.1.6.3.15.1.1.3.0", "Unknown SecurityName (SNMPv3)"},
        {"1.3.6.1.6.3.15.1.1.4.0", "Unknown EngineID (SNMPv3)"},
        {"1.3.6.1.6.3.15.1.1.5.0", "Authentication failure (SNMPv3)"},
        {"1.3.6.1.6.3.15.1.1.6.0", "Decryption error (SNMPv3)"},
        {"1.3.6.1.6.3.11.2.1.1.0", "Unsupported Security Model (SNMPv3)"},
        {"1.3.6.1.6.3.11.2.1.2.0", "Invalid Message (SNMPv3)"},
        {"1.3.6.1.6.3.11.2.1.3.0", "Unknown pdu handlers (SNMPv3)"},
        {"1.3.6.1.6.3.12.1.4.0", "Unavailable Context (SNMPv3)"},
        {"1.3.6.1.6.3.12.1.5.0", "Unknown Context (SNMPv3)"},
    };
    for (auto& [o, t] : kRelatorios)
        if (oid == o) return t;
    // An unlisted report is not a failure here: Rodar then prints the message without a reason.
    return nullptr;
}

// net-snmp turns a v3 report into an error code; the same texts, by that code.
const char* TextoRelatorioPorErro(int erro) {
    // Rodar uses this when the library itself has consumed the report and the request ends without
    // success; TextoRelatorioPorOid serves the reports that do arrive as an answer. A null answer
    // means the code is not one of these, and the caller chooses a more general message.
    switch (erro) {
        case SNMPERR_UNSUPPORTED_SEC_LEVEL: return "Unsupported SecurityLevel (SNMPv3)";
        case SNMPERR_NOT_IN_TIME_WINDOW: return "Message not in TimeWindow (SNMPv3)";
        case SNMPERR_UNKNOWN_USER_NAME: return "Unknown SecurityName (SNMPv3)";
        case SNMPERR_UNKNOWN_ENG_ID: return "Unknown EngineID (SNMPv3)";
        case SNMPERR_AUTHENTICATION_FAILURE: return "Authentication failure (SNMPv3)";
        case SNMPERR_DECRYPTION_ERR: return "Decryption error (SNMPv3)";
        case SNMPERR_UNKNOWN_SEC_MODEL: return "Unsupported Security Model (SNMPv3)";
        case SNMPERR_INVALID_MSG: return "Invalid Message (SNMPv3)";
        default: return nullptr;
    }
}

// Joins the numbers with dots and puts none in front; the output formats add the leading dot
// themselves. Zero length gives an empty string.
std::string TextoOid(const oid* o, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += '.';
        s += std::to_string(o[i]);
    }
    return s;
}

// The library's rendering of a value, without type prefix; printable octet strings as text.
// Devices often pad fixed-size text fields (version strings) with NUL bytes: the padding at the
// end is dropped and the text printed; any other unprintable byte keeps the library's hex form.
std::string TextoValor(const netsnmp_variable_list* v) {
    if (v->type == ASN_OCTET_STR) {
        // Only the run of NULs at the end is cut: the bytes 41 42 00 00 print as AB, while 41 42
        // 00 43 keeps its inner NUL and goes on to the hex form. A value made up of NULs alone
        // becomes empty text.
        size_t tamanho = v->val_len;
        while (tamanho > 0 && v->val.string[tamanho - 1] == 0) --tamanho;
        bool imprimivel = true;
        for (size_t i = 0; i < tamanho; ++i) {
            unsigned char c = v->val.string[i];
            // Bytes from 0x80 up count as text, so accented letters in UTF-8 or a Latin code page
            // do not push a description into hex. They are passed on as received, with no
            // conversion.
            if (!(std::isprint(c) || c == '\t' || c == '\r' || c == '\n') && !(c >= 0x80)) imprimivel = false;
        }
        if (imprimivel) return std::string(reinterpret_cast<const char*>(v->val.string), tamanho);
    }
    // Room for the widest form expected: hex takes three characters a byte, and the fixed 256
    // covers short values of other types. 100 bytes get a buffer of 656. If the rendering still
    // does not fit, snprint_value answers a negative number and the value prints as empty.
    std::vector<char> buf(256 + v->val_len * 4);
    int n = snprint_value(buf.data(), buf.size(), v->name, v->name_length, v);
    if (n < 0) return {};
    std::string s(buf.data());
    // The library puts strings, hex ones included, between quotes. The size test keeps a lone
    // quote from being taken as both the opening and the closing one.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// A v3 key from a password, with the session's authentication hash; says why when it cannot.
bool DerivarChave(netsnmp_session& sessao, const std::string& senha, u_char* chave, size_t* tamanho) {
    // `tamanho` works both ways: on entry the capacity of `chave`, on return the length of the key
    // made. The session's authentication protocol must already be set, as its hash is used for the
    // privacy key as well. The library refuses passwords shorter than 8 characters.
    if (generate_Ku(sessao.securityAuthProto, sessao.securityAuthProtoLen, reinterpret_cast<const u_char*>(senha.data()),
                    senha.size(), chave, tamanho) == SNMPERR_SUCCESS)
        return true;
    Escrever("%%Protocol initialization failed\n");
    return false;
}

}  // namespace

// Accepts "1.3.6" and ".1.3.6" alike. `oid` is written only on success, so after a bad text the
// caller's former value stands.
bool LerOid(std::string texto, std::vector<uint64_t>& oid) {
    if (!texto.empty() && texto[0] == '.') texto.erase(0, 1);
    if (texto.empty()) return false;
    std::vector<uint64_t> r;
    size_t i = 0;
    // The test is <= so that a final dot is seen: in "1.3." the last turn starts at the end of the
    // text, finds an empty part and refuses it. A good text leaves through the break below.
    while (i <= texto.size()) {
        size_t fim = texto.find('.', i);
        if (fim == std::string::npos) fim = texto.size();
        std::string parte = texto.substr(i, fim - i);
        // Ten digits are enough for the largest sub-identifier, 4294967295, and keep stoull from
        // overflowing; the exact limit of 32 bits is tested after the conversion.
        if (parte.empty() || parte.size() > 10 || parte.find_first_not_of("0123456789") != std::string::npos) return false;
        uint64_t v = std::stoull(parte);
        if (v > 0xFFFFFFFFull) return false;
        r.push_back(v);
        i = fim + 1;
        if (fim == texto.size()) break;
    }
    // MAX_OID_LEN is the library's own limit on the length of an OID, so a longer one is refused
    // here, before it can reach a request.
    if (r.size() > MAX_OID_LEN) return false;
    oid = std::move(r);
    return true;
}

// Takes plain decimal digits only: no sign, space or leading zero, so "0161" and "0" are refused.
// At most nine digits keep stol within a 32-bit long. `valor` is also written when the number is
// out of range; use it only when the answer is true.
bool NumeroExato(const std::string& texto, long minimo, long maximo, long& valor) {
    if (texto.empty() || texto.size() > 9 || texto.find_first_not_of("0123456789") != std::string::npos || texto[0] == '0')
        return false;
    valor = std::stol(texto);
    return valor >= minimo && valor <= maximo;
}

// Declares the option names that TratarOpcao receives; the bool tells whether the option carries a
// value. Only the host is obligatory.
void CTrawlix::DefinirOpcoes() {
    for (const char* flag : {"q", "csv"}) Conhecer(flag, false);
    for (const char* v : {"r", "p", "t", "v", "c", "ei", "sn", "ap", "aw", "pp", "pw", "ce", "cn", "os", "op"}) Conhecer(v, true);
    Obrigar("r", "Name or address of remote host");
}

// CSV implies quiet, which also suppresses the total at the end of Rodar, so the output stays
// plain rows.
void CTrawlix::DepoisDeLer() {
    if (Dada("csv")) DefinirQuieto(true);
}

// Checks one option and stores it in its member. False means the value was refused and the reason
// already printed; a name without a branch here, such as q, is accepted with nothing done.
bool CTrawlix::TratarOpcao(const std::string& nome, const std::string& valor) {
    // The messages begin with a percent sign, so they must go through "%s" and not serve as the
    // format themselves.
    auto falha = [](const char* mensagem) {
        Escrever("%s", mensagem);
        return false;
    };
    long n;
    if (nome == "r") {
        addrinfo dica{}, *res = nullptr;
        // Asking for one socket type keeps getaddrinfo from listing every address once per
        // protocol; the first address is the one used.
        dica.ai_socktype = SOCK_DGRAM;
        if (valor.empty() || getaddrinfo(valor.c_str(), nullptr, &dica, &res) != 0 || !res)
            return falha("%Invalid parameter: name or address of remote host (-r).\n");
        // The family is kept because Rodar writes the two kinds of destination differently. host_
        // receives the numeric address, so the name is resolved once, here, and a bad name is
        // reported as a bad parameter.
        ipv6_ = res->ai_family == AF_INET6;
        char texto[INET6_ADDRSTRLEN] = {};
        if (ipv6_) inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(res->ai_addr)->sin6_addr, texto, sizeof texto);
        else inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, texto, sizeof texto);
        freeaddrinfo(res);
        host_ = texto;
    } else if (nome == "p") {
        if (!NumeroExato(valor, 1, 65535, n)) return falha("%Invalid parameter: remote port (-p). Must be number 1-65536.\n");
        porta_ = int(n);
    } else if (nome == "t") {
        if (!NumeroExato(valor, 1, 600, n)) return falha("%Invalid parameter: SNMP timeout (-t). Must be number 1-600.\n");
        timeout_ = int(n);
    } else if (nome == "v") {
        if (valor == "1") versao_ = Versao::V1;
        else if (valor == "2" || valor == "2c" || valor == "2C") versao_ = Versao::V2c;
        else if (valor == "3") versao_ = Versao::V3;
        else return falha("%Invalid parameter: SNMP Version (-v). Possible: 1, 2c, or 3.\n");
    } else if (nome == "c") {
        comunidade_ = valor;
    } else if (nome == "sn") {
        nomeSeguranca_ = valor;
    } else if (nome == "aw") {
        senhaAutenticacao_ = valor;
    } else if (nome == "pw") {
        senhaPrivacidade_ = valor;
    } else if (nome == "cn") {
        nomeContexto_ = valor;
    } else if (nome == "ei" || nome == "ce") {
        // Both IDs are read the same way and differ only in destination and message. An empty
        // value is accepted and leaves the member as it was.
        auto& destino = nome == "ei" ? engineId_ : contextoEngineId_;
        if (!valor.empty() && !LerHex(valor, destino))
            return falha(nome == "ei" ? "%Invalid parameter: engine ID (-ei). Must be hexadecimal.\n"
                                      : "%Invalid parameter: context engine ID (-ce). Must be hexadecimal.\n");
    } else if (nome == "ap") {
        std::string p = Minusculas(valor);
        if (p == "md5") autenticacao_ = Autenticacao::MD5;
        else if (p == "sha") autenticacao_ = Autenticacao::SHA;
        else return falha("%Invalid parameter: authentication protocol (-ap). Possible: MD5 or SHA.\n");
    } else if (nome == "pp") {
        std::string p = Minusculas(valor);
        if (p == "des") privacidade_ = Privacidade::DES;
        else if (p == "aes128") privacidade_ = Privacidade::AES128;
        else if (p == "aes192") privacidade_ = Privacidade::AES192;
        else if (p == "aes256") privacidade_ = Privacidade::AES256;
        else if (p == "idea" || p == "3des")
            return falha("%Invalid parameter: privacy protocol (-pp). IDEA and 3DES are not available in this build; "
                         "possible: DES, AES128, AES192, or AES256.\n");
        else return falha("%Invalid parameter: privacy protocol (-pp). Possible: DES, IDEA, AES128, AES192, or AES256.\n");
    } else if (nome == "os") {
        // The parsed numbers drive the walk; the text is kept as the user typed it, with or
        // without the leading dot.
        if (!LerOid(valor, oidInicial_)) return falha("%Invalid parameter: first object identifier (OID) (-os).\n");
        textoOidInicial_ = valor;
    } else if (nome == "op") {
        if (!LerOid(valor, oidFinal_)) return falha("%Invalid parameter: last object identifier (OID) (-op).\n");
        textoOidFinal_ = valor;
    } else if (nome == "csv") {
        csv_ = true;
    }
    return true;
}

// Runs the whole walk: sets up the library, fills a template session, opens it and repeats
// requests until `seguir` turns false or an error breaks the loop. Once the session is open, every
// way out of the loop passes through snmp_close and the total.
int CTrawlix::Rodar() {
    ::setenv("MIBS", "", 1);
    // These settings must come before init_snmp, which would otherwise read the configuration
    // files and saved state of the machine. With them the walk depends on the command line alone
    // and leaves no state behind. Quick print removes the type prefix from values, and numeric
    // output keeps OID values as numbers.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_QUICK_PRINT, 1);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OID_OUTPUT_FORMAT, NETSNMP_OID_OUTPUT_NUMERIC);
    snmp_disable_log();  // the library's own messages would mix with the output lines
    init_snmp("trawlix");

    netsnmp_session modelo;
    // Fills the template with the library's defaults, so it must come before any field is set.
    snmp_sess_init(&modelo);
    // the template's protocol identifiers are ours to free: snmp_open keeps copies of its own
    std::unique_ptr<oid, decltype(&std::free)> protoAutenticacao(nullptr, &std::free), protoPrivacidade(nullptr, &std::free);
    std::string destino = (ipv6_ ? "udp6:[" + host_ + "]:" : "udp:" + host_ + ":") + std::to_string(porta_);
    modelo.peername = destino.data();
    // Each request is sent once, so a lost packet ends the walk after a single timeout. The
    // library counts microseconds: 5 seconds become 5000000.
    modelo.retries = 0;
    modelo.timeout = long(timeout_) * 1000000L;
    std::string comunidade = comunidade_;
    if (versao_ != Versao::V3) {
        modelo.version = versao_ == Versao::V1 ? SNMP_VERSION_1 : SNMP_VERSION_2c;
        modelo.community = reinterpret_cast<u_char*>(comunidade.data());
        modelo.community_len = comunidade.size();
    } else {
        modelo.version = SNMP_VERSION_3;
        modelo.securityName = nomeSeguranca_.data();
        modelo.securityNameLen = nomeSeguranca_.size();
        modelo.securityModel = SNMP_SEC_MODEL_USM;
        // Authentication is tested first because SNMPv3 has no level with privacy alone; the key
        // setup below follows the same condition.
        modelo.securityLevel = autenticacao_ == Autenticacao::Nenhuma ? SNMP_SEC_LEVEL_NOAUTH
                               : privacidade_ != Privacidade::Nenhuma ? SNMP_SEC_LEVEL_AUTHPRIV
                                                                      : SNMP_SEC_LEVEL_AUTHNOPRIV;
        if (autenticacao_ != Autenticacao::Nenhuma) {
            const oid* proto = autenticacao_ == Autenticacao::MD5 ? usmHMACMD5AuthProtocol : usmHMACSHA1AuthProtocol;
            // The MD5 and SHA-1 identifiers have the same length, so one constant serves both.
            protoAutenticacao.reset(snmp_duplicate_objid(proto, USM_AUTH_PROTO_MD5_LEN));
            modelo.securityAuthProto = protoAutenticacao.get();
            modelo.securityAuthProtoLen = USM_AUTH_PROTO_MD5_LEN;
            // Set to the buffer's capacity before the call; DerivarChave replaces it with the real
            // key length.
            modelo.securityAuthKeyLen = USM_AUTH_KU_LEN;
            if (!DerivarChave(modelo, senhaAutenticacao_, modelo.securityAuthKey, &modelo.securityAuthKeyLen)) return 0;
        }
        if (privacidade_ != Privacidade::Nenhuma && autenticacao_ != Autenticacao::Nenhuma) {
            const oid* proto = privacidade_ == Privacidade::DES      ? usmDESPrivProtocol
                               : privacidade_ == Privacidade::AES128 ? usmAESPrivProtocol
                               : privacidade_ == Privacidade::AES192 ? usmAES192PrivProtocol
                                                                     : usmAES256PrivProtocol;
            // The identifiers differ in length: 9 numbers for AES192 and AES256, and 10 for DES
            // and AES128. A wrong length would name another protocol or read past the array.
            size_t tamanho = privacidade_ == Privacidade::AES192 || privacidade_ == Privacidade::AES256 ? 9 : USM_PRIV_PROTO_DES_LEN;
            protoPrivacidade.reset(snmp_duplicate_objid(proto, tamanho));
            modelo.securityPrivProto = protoPrivacidade.get();
            modelo.securityPrivProtoLen = tamanho;
            modelo.securityPrivKeyLen = USM_PRIV_KU_LEN;
            if (!DerivarChave(modelo, senhaPrivacidade_, modelo.securityPrivKey, &modelo.securityPrivKeyLen)) return 0;
        }
        // Without an engine ID the field stays unset and the library discovers the agent's ID by
        // itself when it opens the session.
        if (!engineId_.empty()) {
            modelo.securityEngineID = engineId_.data();
            modelo.securityEngineIDLen = engineId_.size();
        }
        if (!contextoEngineId_.empty()) {
            modelo.contextEngineID = contextoEngineId_.data();
            modelo.contextEngineIDLen = contextoEngineId_.size();
        }
        modelo.contextName = nomeContexto_.data();
        modelo.contextNameLen = nomeContexto_.size();
    }

    netsnmp_session* sessao = snmp_open(&modelo);
    if (!sessao) {
        // On failure there is no session to ask, so the error is read from the template.
        // snmp_error allocates the text, which is freed here.
        int erro = 0, sisErro = 0;
        char* texto = nullptr;
        snmp_error(&modelo, &sisErro, &erro, &texto);
        if (texto) Escrever("%%Initialization failed: %s (%d)\n", texto, erro);
        else Escrever("%%Initialization failed\n");
        std::free(texto);
        return 0;
    }

    // The library's oid type may differ from the 64-bit numbers LerOid gives, so they are copied;
    // no value is lost, as each fits in 32 bits.
    std::vector<oid> atual(oidInicial_.begin(), oidInicial_.end());
    std::vector<oid> final(oidFinal_.begin(), oidFinal_.end());
    int total = 0;
    for (bool seguir = true; seguir;) {
        // GETBULK does not exist in v1, which moves one variable per request. In the other
        // versions one request brings up to 16, and the variable loop below handles both.
        netsnmp_pdu* pedido = snmp_pdu_create(versao_ == Versao::V1 ? SNMP_MSG_GETNEXT : SNMP_MSG_GETBULK);
        if (versao_ != Versao::V1) {
            pedido->non_repeaters = 0;
            pedido->max_repetitions = 16;
        }
        // The agent answers what comes after this OID, so an instance named exactly by -os is not
        // itself listed.
        snmp_add_null_var(pedido, atual.data(), atual.size());
        netsnmp_pdu* resposta = nullptr;
        // The library takes over `pedido` and frees it, sent or not. `resposta` belongs to this
        // loop and must be freed on every path where it was set.
        int status = snmp_synch_response(sessao, pedido, &resposta);
        if (status == STAT_TIMEOUT) {
            Escrever("%%Failed to get value of SNMP variable. Timeout.\n");
            break;
        }
        if (status != STAT_SUCCESS || !resposta) {
            // Three cases, from the most to the least precise: a report with a known reason, a
            // report of unknown kind, and any other failure by its number.
            int erro = sessao->s_snmp_errno;
            if (const char* relatorio = TextoRelatorioPorErro(erro))
                Escrever("%%Received a report pdu from remote host: %s\n", relatorio);
            else if (erro == SNMPERR_UNKNOWN_REPORT)
                Escrever("%%Received a report pdu from remote host\n");
            else
                Escrever("%%Failed to get value of SNMP variable, code=%d\n", erro);
            if (resposta) snmp_free_pdu(resposta);
            break;
        }
        if (resposta->command == SNMP_MSG_REPORT) {
            const char* texto = resposta->variables
                                    ? TextoRelatorioPorOid(TextoOid(resposta->variables->name, resposta->variables->name_length))
                                    : nullptr;
            if (texto) Escrever("%%Received a report pdu from remote host: %s\n", texto);
            else Escrever("%%Received a report pdu from remote host\n");
            snmp_free_pdu(resposta);
            break;
        }
        // The range is exactly what TextoErro can index; other non-zero statuses print as a number
        // below. In v1 this is also how a walk reaches the end of the agent's variables, since
        // that version has no end-of-view mark and answers noSuchName.
        if (resposta->errstat >= 1 && resposta->errstat <= 18) {
            Escrever("%%Failed to get value of SNMP variable. %s\n", TextoErro(resposta->errstat));
            snmp_free_pdu(resposta);
            break;
        }
        if (resposta->errstat != 0) {
            Escrever("%%Failed to get value of SNMP variable, code=%ld\n", resposta->errstat);
            snmp_free_pdu(resposta);
            break;
        }
        bool avancou = false;
        for (netsnmp_variable_list* v = resposta->variables; v; v = v->next_variable) {
            // The agent has nothing further. The variables before this mark in the same answer
            // have already been printed.
            if (v->type == SNMP_ENDOFMIBVIEW) {
                seguir = false;
                break;
            }
            if (v->type == SNMP_NOSUCHOBJECT || v->type == SNMP_NOSUCHINSTANCE) continue;  // invalid: skipped
            // The final OID is itself included, but what lies under it is not, as a longer OID
            // with the same start compares greater. With -os:1.3.6.1.2.1.2 -op:1.3.6.1.2.1.3 the
            // walk lists the whole of 1.3.6.1.2.1.2 and stops at 1.3.6.1.2.1.3.1.0.
            if (snmp_oid_compare(v->name, v->name_length, final.data(), final.size()) > 0) {
                seguir = false;
                break;
            }
            // An agent that answers the same or an earlier OID would make the walk go round forever.
            if (snmp_oid_compare(v->name, v->name_length, atual.data(), atual.size()) <= 0) {
                Escrever("%%Remote host answered an OID that does not advance the walk (.%s); walk stopped.\n",
                         TextoOid(v->name, v->name_length).c_str());
                seguir = false;
                break;
            }
            std::string oidTexto = TextoOid(v->name, v->name_length);
            std::string valor = TextoValor(v);
            // csv_ must be tested before Quieto(), because -csv turns quiet on as well and the
            // rows would otherwise shrink to the value. printf is used instead of Escrever so that
            // lines can gather in the buffer set by main.
            if (csv_) std::printf(".%s,%s,%s\n", oidTexto.c_str(), NomeTipo(v->type), valor.c_str());
            else if (Quieto()) std::printf("%s\n", valor.c_str());
            else std::printf("OID=.%s, Type=%s, Value=%s\n", oidTexto.c_str(), NomeTipo(v->type), valor.c_str());
            ++total;
            // Moves with each variable and not once per answer, so the order is checked inside a
            // bulk answer too, and the next request continues after the last one printed. The OID
            // is copied, since the answer is freed below.
            atual.assign(v->name, v->name + v->name_length);
            avancou = true;
        }
        // An answer that is empty or holds only skipped variables leaves `atual` where it was; the
        // same request would then be repeated without end.
        if (seguir && !avancou) {
            Escrever("%%Remote host answered no valid variable; walk stopped.\n");
            seguir = false;
        }
        snmp_free_pdu(resposta);
    }
    snmp_close(sessao);
    // Also printed after a timeout or an error, counting what was listed until then; nothing is
    // said when no variable came.
    if (!Quieto() && total > 0) Escrever("Total: %d\n", total);
    return 0;
}

void CTrawlix::ImprimirDescricao() {
    Escrever("  Lists existing SNMP variables on any network device that supports SNMP.\n"
             "  SNMP is widely used for administration and monitoring purposes.\n");
}

// The ranges and defaults are plain text here, not taken from the checks in TratarOpcao or from
// the members, so a change there has to be repeated here.
void CTrawlix::ImprimirUso() {
    Escrever("  %s [-q] -r:host [-p:port] [-t:timeout] [-v:version] [-c:community]\n"
             "      [-ei:engine_id] [-sn:security_name] [-ap:auth_protocol] [-aw:auth_password]\n"
             "      [-pp:privacy_protocol] [-pw:privacy_password] [-ce:context_engine_id]\n"
             "      [-cn:context_name] [-os:first_oid] [-op:last_oid] [-csv]\n\n",
             NomeExecutavel().c_str());
    // This text is itself the printf format and has no arguments, so a percent sign added to it
    // must be doubled.
    Escrever("  -q      Quiet mode: no header, no total; lines show the value only.\n"
             "  -r      Name or address (IPv4 or IPv6) of the remote host. Obligatory.\n"
             "  -p      Remote port, 1-65535. Default: 161.\n"
             "  -t      SNMP timeout in seconds, 1-600. Default: 5.\n"
             "  -v      SNMP version: 1, 2c or 3. Default: 1.\n"
             "  -c      Community (v1, v2c). Default: tormel.\n"
             "  -ei     Engine ID, hexadecimal (v3).\n"
             "  -sn     Security name (v3).\n"
             "  -ap     Authentication protocol: MD5 or SHA (v3). Default: none.\n"
             "  -aw     Authentication password (v3).\n"
             "  -pp     Privacy protocol: DES, AES128, AES192 or AES256 (v3). Default: none.\n"
             "  -pw     Privacy password (v3).\n"
             "  -ce     Context engine ID, hexadecimal (v3).\n"
             "  -cn     Context name (v3).\n"
             "  -os     First object identifier. Default: .1\n"
             "  -op     Last object identifier. Default: the very last variable.\n"
             "  -csv    Comma-separated output (implies -q without the value-only lines).\n"
             "\n  Notes: text values print as text; an octet string padded at its end with NUL bytes\n"
             "  (common in device version strings) prints as its text without the padding; other\n"
             "  strings with unprintable bytes print in hexadecimal (41 42 00 43).\n");
}

void CTrawlix::ImprimirExemplos() {
    // The pointer stays valid through the three calls because NomeExecutavel answers a reference
    // to the member and not a temporary copy.
    const char* e = NomeExecutavel().c_str();
    Escrever("  %s -r:olt1.example.net -csv\n", e);
    Escrever("  %s -r:10.0.0.1 -t:10 -c:\"private community\" -os:1.3.6.1.2.1.1\n", e);
    Escrever("  %s -r:10.0.0.1 -v:3 -sn:admin -ap:MD5 -aw:authpass -pp:DES -pw:privpass -os:1.3.6.1.2.1.2 -op:1.3.6.1.2.1.3 -q\n", e);
}

}  // namespace orvalis
