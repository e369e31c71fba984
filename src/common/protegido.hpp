#pragma once
// The house rule for failures of a call: an error raised while working is logged as
// "Erro [name]: " + its message without the values bound to a statement, `erro` (when given)
// gets the call's fixed message, and the call answers `falha`.
#include "common/banco.hpp"
#include "common/log.hpp"

#include <string>

namespace orvalis {

template <class R, class Corpo>
R Protegido(const char* metodo, std::string* erro, const std::string& mensagem, R falha, Corpo&& corpo) {
    try {
        return corpo();
    } catch (const std::exception& e) {
        if (erro) *erro = mensagem;
        SalvarLog(std::string("Erro [") + metodo + "]: " + MensagemSemValores(e));
        return falha;
    }
}

}  // namespace orvalis
