/*
 * Drives the Firebird services manager and plain database attachments through the C API. Each
 * service call builds a parameter block in a string, and the private Executar attaches, starts the
 * service, reads its output until it ends and detaches. The result of each API call is checked
 * except when detaching, and an error becomes an ErroFirebird carrying both text and codes. No
 * attachment is shared between calls, so a shutdown and the later return to normal use are
 * separate requests, and the caller has to pair them.
 */
#include "refinor/servico_firebird.hpp"

#include <ibase.h>

#include <algorithm>
#include <cstdint>

namespace orvalis::refinor {

// Lets a caller tell one cause from another by its engine code, whatever the wording of the
// message. Errors raised here for an overlong argument carry no codes, so this answers false for
// them.
bool ErroFirebird::Tem(long codigo) const {
    return std::find(codigos_.begin(), codigos_.end(), codigo) != codigos_.end();
}

namespace {

// Must run before the status vector is reused: the vector is walked twice, once for the codes and
// once for the text.
[[noreturn]] void Falhar(const ISC_STATUS* status) {
    std::vector<long> codigos;
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        if (p[0] == isc_arg_gds) codigos.push_back(static_cast<long>(p[1]));
        // Entries take two slots, tag and value, except a counted string, which takes three: tag,
        // length and pointer. Stepping by two there would read the pointer as a tag.
        p += (p[0] == isc_arg_cstring) ? 3 : 2;
    }
    std::string mensagem;
    char linha[1024];
    const ISC_STATUS* p = status;
    // fb_interpret writes one message and moves p to the next, returning 0 when none is left. That
    // is why p is a fresh pointer to the start of the vector.
    while (fb_interpret(linha, sizeof linha, &p) > 0) {
        if (!mensagem.empty()) mensagem += "\n";
        mensagem += linha;
    }
    throw ErroFirebird(mensagem.empty() ? "erro desconhecido do Firebird" : mensagem, std::move(codigos));
}

// Items of a service parameter block: the tag, then a little-endian length or value.
void Texto2(std::string& spb, char item, const std::string& valor) {
    spb += item;
    // The length has two bytes, low byte first: 300 characters give 0x2c, 0x01. A value over 65535
    // would not fit its length, but it also makes the whole request too long, and Executar refuses
    // that.
    spb += static_cast<char>(valor.size() & 0xff);
    spb += static_cast<char>((valor.size() >> 8) & 0xff);
    spb += valor;
}

void Inteiro4(std::string& spb, char item, uint32_t valor) {
    spb += item;
    // Low byte first whatever the machine's own order: 300 becomes 0x2c, 0x01, 0x00, 0x00.
    for (int i = 0; i < 4; ++i) spb += static_cast<char>((valor >> (8 * i)) & 0xff);
}

void Byte(std::string& spb, char item, char valor) {
    spb += item;
    spb += valor;
}

// User and password items of an attachment's parameter block (one-byte lengths).
std::string Credenciais(std::string bloco, char itemUsuario, char itemSenha, const std::string& usuario,
                        const std::string& senha) {
    // A one-byte length ends at 255. The check also bounds the block: two items of at most 257
    // bytes after a prefix of one or two, so 516 at most, which fits the short casts of the
    // callers.
    if (usuario.size() > 255 || senha.size() > 255) throw ErroFirebird("usuário ou senha longos demais", {});
    for (auto [item, valor] : {std::pair{itemUsuario, &usuario}, std::pair{itemSenha, &senha}}) {
        bloco += item;
        bloco += static_cast<char>(valor->size());
        bloco += *valor;
    }
    return bloco;
}

// One attachment to the services manager, detached on every path.
class Anexo {
public:
    Anexo(const std::string& gerente, const std::string& usuario, const std::string& senha) {
        std::string spb = Credenciais({static_cast<char>(isc_spb_version), static_cast<char>(isc_spb_current_version)},
                                      isc_spb_user_name, isc_spb_password, usuario, senha);
        ISC_STATUS_ARRAY status{};
        if (gerente.size() > 0xffff) throw ErroFirebird("nome do servidor longo demais", {});
        // A failure throws out of the constructor, so the destructor does not run and no detach is
        // tried on a handle that was not opened.
        if (isc_service_attach(status, static_cast<unsigned short>(gerente.size()), gerente.c_str(), &handle_, static_cast<unsigned short>(spb.size()), spb.data()))
            Falhar(status);
    }
    ~Anexo() {
        ISC_STATUS_ARRAY status{};
        isc_service_detach(status, &handle_);
    }
    Anexo(const Anexo&) = delete;
    Anexo& operator=(const Anexo&) = delete;
    // Makes `&servico` yield the address of the raw handle, the form the isc_service calls take.
    isc_svc_handle* operator&() { return &handle_; }

private:
    // The API wants a zero handle before an attach.
    isc_svc_handle handle_ = 0;
};

}  // namespace

void ServicoFirebird::Executar(const std::string& pedido, const SaidaServico& saida) const {
    if (pedido.size() > 0xffff) throw ErroFirebird("caminho longo demais", {});
    // Built after the length check and destroyed on return or throw, so each request has its own
    // attachment.
    Anexo servico(gerente_, usuario_, senha_);
    ISC_STATUS_ARRAY status{};
    if (isc_service_start(status, &servico, nullptr, static_cast<unsigned short>(pedido.size()), pedido.data()))
        Falhar(status);
    // One output line per query; an empty line means the service has finished, and a service
    // that failed answers its error on that last query.
    char item[] = {isc_info_svc_line};
    std::vector<char> resposta(16384);
    for (;;) {
        if (isc_service_query(status, &servico, nullptr, 0, nullptr, sizeof item, item,
                              static_cast<unsigned short>(resposta.size()), resposta.data()))
            Falhar(status);
        // An answer is the tag, two length bytes and the text from offset 3. Another tag means
        // there is no line to read, and the loop ends.
        if (resposta[0] != isc_info_svc_line) return;
        auto tamanho = static_cast<size_t>(isc_vax_integer(resposta.data() + 1, 2));
        if (tamanho == 0) return;
        // Keeps the copy inside the buffer: 16384 bytes less the 3 of the header leave 16381 for
        // text.
        tamanho = std::min(tamanho, resposta.size() - 3);
        // Without a callback the lines are still read to the end, because the last query is where
        // completion or failure shows. Desligar and Religar rely on this.
        if (saida) saida(std::string(resposta.data() + 3, tamanho));
    }
}

namespace {
// Backup and restore take the same items: the database, the backup file, verbose, options.
std::string PedidoGbak(char acao, const std::string& banco, const std::string& arquivo, uint32_t opcoes) {
    // The action code has to lead the block; the items that follow belong to it.
    std::string pedido{acao};
    Texto2(pedido, isc_spb_dbname, banco);
    Texto2(pedido, isc_spb_bkp_file, arquivo);
    // A bare tag with no value. It makes the service produce the output lines that Executar hands
    // over.
    pedido += static_cast<char>(isc_spb_verbose);
    Inteiro4(pedido, isc_spb_options, opcoes);
    return pedido;
}
}  // namespace

void ServicoFirebird::Backup(const std::string& banco, const std::string& arquivo, const SaidaServico& saida) const {
    Executar(PedidoGbak(isc_action_svc_backup, banco, arquivo, isc_spb_bkp_no_garbage_collect), saida);
}

void ServicoFirebird::Restaurar(const std::string& arquivo, const std::string& banco, const SaidaServico& saida,
                                bool substituir) const {
    // The two options exclude each other: one refuses an existing target, the other replaces it.
    Executar(PedidoGbak(isc_action_svc_restore, banco, arquivo, substituir ? isc_spb_res_replace : isc_spb_res_create), saida);
}

void ServicoFirebird::Desligar(const std::string& banco) const {
    std::string pedido{static_cast<char>(isc_action_svc_properties)};
    Texto2(pedido, isc_spb_dbname, banco);
    Byte(pedido, isc_spb_prp_shutdown_mode, isc_spb_prp_sm_single);
    // The zero is the number of seconds to wait for other attachments to leave.
    Inteiro4(pedido, isc_spb_prp_attachments_shutdown, 0);
    Executar(pedido, nullptr);
}

void ServicoFirebird::Religar(const std::string& banco) const {
    std::string pedido{static_cast<char>(isc_action_svc_properties)};
    Texto2(pedido, isc_spb_dbname, banco);
    Byte(pedido, isc_spb_prp_online_mode, isc_spb_prp_sm_normal);
    Executar(pedido, nullptr);
}

// The header keeps the handle as an unsigned int so that its users need not include ibase.h. The
// API calls here write through that member's address, so the sizes must agree.
static_assert(sizeof(isc_db_handle) == sizeof(unsigned int));

AnexoBanco::AnexoBanco(const std::string& banco, const std::string& usuario, const std::string& senha) {
    std::string dpb = Credenciais({static_cast<char>(isc_dpb_version1)}, isc_dpb_user_name, isc_dpb_password, usuario, senha);
    ISC_STATUS_ARRAY status{};
    // A name length of 0 tells the API that the name ends at its null byte.
    if (isc_attach_database(status, 0, banco.c_str(), &handle_, static_cast<short>(dpb.size()), dpb.data()))
        Falhar(status);
}

// Dropping works on an open attachment, so the database is attached first. A successful drop also
// ends that attachment, hence no detach on that path.
void ApagarBanco(const std::string& banco, const std::string& usuario, const std::string& senha) {
    std::string dpb = Credenciais({static_cast<char>(isc_dpb_version1)}, isc_dpb_user_name, isc_dpb_password, usuario, senha);
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    if (isc_attach_database(status, 0, banco.c_str(), &handle, static_cast<short>(dpb.size()), dpb.data()))
        Falhar(status);
    if (isc_drop_database(status, &handle)) {
        // After a failed drop the attachment is still open. It is closed with a second status
        // vector, so that the drop's own error survives for Falhar.
        ISC_STATUS_ARRAY ignorado{};
        isc_detach_database(ignorado, &handle);
        Falhar(status);
    }
}

AnexoBanco::~AnexoBanco() {
    ISC_STATUS_ARRAY status{};
    // The result is ignored, as a destructor has no way to report it.
    isc_detach_database(status, &handle_);
}

}  // namespace orvalis::refinor
