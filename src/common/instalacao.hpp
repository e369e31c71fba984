#pragma once
// The installation root: the parent of the folder that holds the executable. Every data file
// of every program is found relative to it, never relative to the working directory.
#include <filesystem>
#include <string_view>

namespace orvalis {

class Instalacao {
public:
    // The running program's own root (from /proc/self/exe).
    static Instalacao DoExecutavel();
    explicit Instalacao(std::filesystem::path executavel);

    const std::filesystem::path& Raiz() const { return raiz_; }
    const std::filesystem::path& PastaExecutavel() const { return pastaExe_; }

    std::filesystem::path BancoDados() const { return raiz_ / "db" / "dados.fdb"; }
    std::filesystem::path PastaConfigs() const { return raiz_ / "configs"; }
    // configs/parametros.ini; an existing file whose name differs only in case is used instead.
    std::filesystem::path Parametros() const;
    std::filesystem::path PastaLogs() const { return raiz_ / "logs"; }
    std::filesystem::path Log(std::string_view arquivo) const { return PastaLogs() / arquivo; }
    // Private Firebird configuration of the installation and the lock folder all its programs share.
    std::filesystem::path PastaFirebird() const { return raiz_ / "lib" / "fb"; }
    std::filesystem::path PastaLockFirebird() const { return raiz_ / "db" / "fblock"; }
    // The web folder lies beside the executable.
    std::filesystem::path PastaWeb() const { return pastaExe_ / "www"; }

private:
    std::filesystem::path pastaExe_;
    std::filesystem::path raiz_;
};

// The running program's executable file.
std::filesystem::path ExecutavelAtual();
// Finds `nome` inside `pasta` without regard to case; returns pasta/nome when nothing matches.
std::filesystem::path AcharSemCaixa(const std::filesystem::path& pasta, std::string_view nome);

}  // namespace orvalis
