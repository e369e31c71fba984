#pragma once
// The TL1 reply parser, a pure function of the text received: which lines are the reply to the
// command sent, whether it is complete, how it ended, the error line of a denied one, and the
// table of a listing.
#include "common/tabela.hpp"

#include <string>
#include <vector>

namespace orvalis::tl1 {

struct Resposta {
    enum class Estado { Incompleta, Completa, Negada, Ocupada, Desconhecida };
    Estado Status = Estado::Incompleta;
    std::vector<std::string> Linhas;  // the reply's lines (all received lines while incomplete)
    std::string Erro;                 // denied: its last EADD/ENDESC line, else every line;
                                      // unrecognised: what the reply said
    bool TemTabela = false;           // a line with the trigger word gave the columns
    Tabela Dados{"Retorno"};
};

// The reply to the command with correlation tag `ctag` among the lines received: the blocks
// whose response line is "M <ctag> ...", each ended by a line holding only ">" (more blocks
// follow) or ";" (the end). Blank lines, trailing blanks and a "<" prompt around them do not
// matter. Autonomous messages ("A ... REPT ..." or "*..." alarm blocks), an "IP <ctag>"
// acknowledgement and replies to other tags are skipped. Complete only once the ";" arrived.
struct Quadro {
    bool Completo = false;
    std::vector<std::string> Linhas;
};
Quadro EnquadrarResposta(const std::string& recebido, const std::string& ctag);

// The reply framed and classified; `gatilho` is a word of the header line of a listing, empty
// when no table is wanted.
Resposta LerResposta(const std::string& texto, const std::string& gatilho, const std::string& ctag = "CTAG");
// The last line holding "EADD" or "ENDESC", or empty.
std::string LinhaEaddEndesc(const std::vector<std::string>& linhas);
// The correlation tag of a command ("VERB:TID:AID:CTAG:..."), "CTAG" when it has none.
std::string CtagDoComando(const std::string& comando);

}  // namespace orvalis::tl1
