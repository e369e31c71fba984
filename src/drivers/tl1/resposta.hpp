#pragma once
// The TL1 reply parser, a pure function of the text received: whether the reply is complete,
// how it ended, the error line of a denied one, and the table of a listing.
#include "common/tabela.hpp"

#include <string>
#include <vector>

namespace orvalis::tl1 {

struct Resposta {
    enum class Estado { Incompleta, Completa, Negada, Ocupada, Desconhecida };
    Estado Status = Estado::Incompleta;
    std::vector<std::string> Linhas;  // the reply split into lines (a final break adds none)
    std::string Erro;                 // of a denied reply: its last EADD/ENDESC line, else every line
    bool TemTabela = false;           // a line with the trigger word gave the columns
    Tabela Dados{"Retorno"};
};

// `gatilho` is a word of the header line of a listing; empty when no table is wanted.
Resposta LerResposta(const std::string& texto, const std::string& gatilho);
// The last line holding "EADD" or "ENDESC", or empty.
std::string LinhaEaddEndesc(const std::vector<std::string>& linhas);

}  // namespace orvalis::tl1
