#pragma once
// The Firebird services manager: the embedded engine's ("service_mgr"), or a Firebird server's
// ("host/port:service_mgr"): backup, restore, shutdown and online of a database file. Backup and
// restore run verbose and hand every output line over as it arrives. The file names given to a
// server's services manager are names on the server's own disk.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalis::refinor {

// An error of the engine: its text (every line of the status vector) and its error codes.
class ErroFirebird : public std::runtime_error {
public:
    ErroFirebird(const std::string& mensagem, std::vector<long> codigos)
        : std::runtime_error(mensagem), codigos_(std::move(codigos)) {}
    bool Tem(long codigo) const;

private:
    std::vector<long> codigos_;
};

using SaidaServico = std::function<void(const std::string& linha)>;

class ServicoFirebird {
public:
    ServicoFirebird(std::string usuario, std::string senha, std::string gerente = "service_mgr")
        : usuario_(std::move(usuario)), senha_(std::move(senha)), gerente_(std::move(gerente)) {}

    // Full backup of `banco` into `arquivo`, without garbage collection: the file is about to be
    // replaced, so cleaning it would only cost time and change pages.
    void Backup(const std::string& banco, const std::string& arquivo, const SaidaServico& saida) const;
    // Restores `arquivo` into the new database `banco`; fails when `banco` already exists, unless
    // `substituir`: then an existing `banco` is dropped first (refused while anyone else has it open).
    void Restaurar(const std::string& arquivo, const std::string& banco, const SaidaServico& saida,
                   bool substituir = false) const;
    // Single-user shutdown that waits for no one: fails at once (isc_shutfail) while another
    // attachment exists; nothing is forced off.
    void Desligar(const std::string& banco) const;
    // Brings a shut-down database back to normal use.
    void Religar(const std::string& banco) const;

private:
    void Executar(const std::string& pedido, const SaidaServico& saida) const;

    std::string usuario_;
    std::string senha_;
    std::string gerente_;
};

// Drops a database (as the client library names it: a file, or "host/port:/path").
void ApagarBanco(const std::string& banco, const std::string& usuario, const std::string& senha);

// An ordinary attachment to a database file, held by this process until destroyed. While a
// database is in single-user shutdown, holding it keeps every other program out.
class AnexoBanco {
public:
    AnexoBanco(const std::string& banco, const std::string& usuario, const std::string& senha);
    ~AnexoBanco();
    AnexoBanco(const AnexoBanco&) = delete;
    AnexoBanco& operator=(const AnexoBanco&) = delete;

private:
    unsigned int handle_ = 0;
};

}  // namespace orvalis::refinor
