#pragma once
// Compacts the installation's database by a full backup and a restore into a new file, which
// then takes the place of the old one. The work needs the database to itself: it takes it into
// single-user shutdown first (refused while another program holds it open) and keeps it there
// until the new file is in place; every failure brings the original back online untouched.
// On a Firebird server (`[banco] caminho` host/port:/path) the same work runs through the
// server's services manager on files of the server's disk (see RodarNoServidor).
// No Qt here: the window and the console form both drive this.
#include "common/firebird.hpp"
#include "common/instalacao.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvalis::refinor {

inline constexpr std::string_view kTextoSucesso = "Otimização realizada com sucesso!";
inline constexpr std::string_view kTextoErro = "Ocorreu um erro!";
inline constexpr std::string_view kTextoEmUso =
    "O banco de dados está aberto por outro programa (servidor, coletor ou outra ferramenta). "
    "Feche-o e tente novamente.";

struct ResultadoOtimizacao {
    bool sucesso = false;
    std::string erro;  // the engine's (or the system's) message when it failed
};

// The text shown to the operator at the end of a run: the success text, or the error text,
// two line breaks and the message.
std::string TextoResultado(const ResultadoOtimizacao& r);

using Progresso = std::function<void(const std::string& linha)>;

class Otimizador {
public:
    // Reads the installation's settings and points the Firebird client at the installation's
    // configuration and lock folder. Run it on the main thread before any other thread starts
    // (it sets environment variables); a failure is kept and answered by Executar.
    explicit Otimizador(const Instalacao& instalacao);

    const std::filesystem::path& Banco() const { return banco_; }
    const std::filesystem::path& Backup() const { return backup_; }
    // The restore's target, beside the database until it replaces it.
    const std::filesystem::path& Novo() const { return novo_; }

    // Runs the whole optimisation; `progresso` receives every output line of the backup and the
    // restore as it arrives (on the calling thread). Raises nothing.
    ResultadoOtimizacao Executar(const Progresso& progresso) const;

private:
    ResultadoOtimizacao Rodar(const Progresso& progresso) const;
    ResultadoOtimizacao RodarNoServidor(const Progresso& progresso) const;

    std::string erroPreparo_;
    EnderecoBanco endereco_;  // a server's database, when [banco] caminho names one
    std::filesystem::path banco_;
    std::filesystem::path backup_;
    std::filesystem::path novo_;
    std::filesystem::path trava_;
    std::string usuario_;
    std::string senha_;
};

}  // namespace orvalis::refinor
