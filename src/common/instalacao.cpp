/*
 * Derives an installation's root from the path of its executable and finds files inside it, such
 * as the parameters file, whatever the case of their names.
 */
#include "common/instalacao.hpp"

#include "common/texto.hpp"

#include <system_error>

namespace fs = std::filesystem;

namespace orvalis {

fs::path ExecutavelAtual() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() / "programa" : exe;
}

Instalacao Instalacao::DoExecutavel() { return Instalacao(ExecutavelAtual()); }

// For /srv/app/bin/prog, pastaExe_ is /srv/app/bin and raiz_ is /srv/app. Normalising first keeps
// "." and ".." from counting as folders.
Instalacao::Instalacao(fs::path executavel) {
    executavel = executavel.lexically_normal();
    pastaExe_ = executavel.parent_path();
    raiz_ = pastaExe_.parent_path();
}

fs::path Instalacao::Parametros() const { return AcharSemCaixa(PastaConfigs(), "parametros.ini"); }

fs::path AcharSemCaixa(const fs::path& pasta, std::string_view nome) {
    std::error_code ec;
    if (fs::exists(pasta / nome, ec)) return pasta / nome;
    for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
        if (IgualSemCaixa(it->path().filename().string(), nome)) return it->path();
    }
    return pasta / nome;
}

}  // namespace orvalis
