#pragma once
// The Firebird services manager ("service_mgr") of the client library the process loaded, which
// for an installation is the embedded engine: backup, restore, shutdown and online of a database
// file. Backup and restore run verbose and hand every output line over as it arrives.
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
    ServicoFirebird(std::string usuario, std::string senha) : usuario_(std::move(usuario)), senha_(std::move(senha)) {}

    // Full backup of `banco` into `arquivo`, without garbage collection: the file is about to be
    // replaced, so cleaning it would only cost time and change pages.
    void Backup(const std::string& banco, const std::string& arquivo, const SaidaServico& saida) const;
    // Restores `arquivo` into the new database `banco`; fails when `banco` already exists.
    void Restaurar(const std::string& arquivo, const std::string& banco, const SaidaServico& saida) const;
    // Single-user shutdown that waits for no one: fails at once (isc_shutfail) while another
    // attachment exists; nothing is forced off.
    void Desligar(const std::string& banco) const;
    // Brings a shut-down database back to normal use.
    void Religar(const std::string& banco) const;

private:
    void Executar(const std::string& pedido, const SaidaServico& saida) const;

    std::string usuario_;
    std::string senha_;
};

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
