#pragma once
// The house rule for failures of a call: an error raised while working is logged as
// "Erro [name]: " + its message without the values bound to a statement, `erro` (when given)
// gets the call's fixed message, and the call answers `falha`. A refused client value
// (ValorRecusado) goes on to the dispatcher, which answers it 400 with its own message.
#include "common/banco.hpp"
#include "common/limites_valor.hpp"
#include "common/log.hpp"

#include <string>

namespace orvalis {

template <class R, class Corpo>
R Protegido(const char* metodo, std::string* erro, const std::string& mensagem, R falha, Corpo&& corpo) {
    try {
        return corpo();
    } catch (const ValorRecusado&) {
        throw;
    } catch (const std::exception& e) {
        if (erro) *erro = mensagem;
        SalvarLog(std::string("Erro [") + metodo + "]: " + MensagemSemValores(e));
        return falha;
    }
}

}  // namespace orvalis
