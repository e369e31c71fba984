#pragma once
// TWebModule1: everything that is not an RPC call: static files of the web folder, the
// template page, the generated client proxy, the home page and redirects to it.
#include "servidor/rpc/http.hpp"
#include "servidor/rpc/registro.hpp"

#include <filesystem>

namespace orvalis {

class TWebModule1 {
public:
    TWebModule1(std::filesystem::path pastaWeb, std::filesystem::path executavel, const Registro& registro)
        : pastaWeb_(std::move(pastaWeb)), executavel_(std::move(executavel)), registro_(registro) {}

    Resposta Atender(const Requisicao& req) const;

private:
    // The file a path names inside the web folder, when it may be served.
    std::optional<std::filesystem::path> ArquivoServivel(const std::string& caminho, std::string& tipo) const;
    Resposta PaginaDeModelo(const Requisicao& req, const std::string& modelo) const;

    std::filesystem::path pastaWeb_;
    std::filesystem::path executavel_;
    const Registro& registro_;
};

std::string PaginaInicial();
// "<#tag>" replaced by `valor(tag)` (names without regard to case).
std::string SubstituirTags(const std::string& modelo, const std::function<std::string(const std::string&)>& valor);

}  // namespace orvalis
