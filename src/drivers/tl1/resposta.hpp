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

// The same framing fed piece by piece as the text arrives: a line is split once and framed once
// when it is complete, so a reply read in many small pieces costs what it costs read at once.
class Enquadrador {
public:
    explicit Enquadrador(std::string ctag = "CTAG") : ctag_(std::move(ctag)) {}
    // Appends the next piece; answers whether the reply is complete (it stays so).
    bool Acrescentar(std::string_view pedaco);
    bool Completo() const { return completo_; }
    const std::string& Texto() const { return texto_; }  // everything taken
    // The frame as EnquadrarResposta gives it for Texto().
    Quadro Resultado() const;

private:
    void Linha(std::string_view linha);

    std::string ctag_;
    std::string texto_;
    size_t inicioLinha_ = 0;            // where the unfinished line starts
    bool crAntes_ = false;              // the last line ended with CR, the piece right after it
    std::vector<std::string> bloco_;    // lines since the last block end or prompt
    bool nosso_ = false;                // the block holds the response line for our tag
    std::vector<std::string> linhas_;   // the reply's lines, blocks of our tag only
    bool completo_ = false;
};

// The reply framed and classified; `gatilho` is a word of the header line of a listing, empty
// when no table is wanted.
Resposta LerResposta(const std::string& texto, const std::string& gatilho, const std::string& ctag = "CTAG");
// The last line holding "EADD" or "ENDESC", or empty.
std::string LinhaEaddEndesc(const std::vector<std::string>& linhas);
// The correlation tag of a command ("VERB:TID:AID:CTAG:..."), "CTAG" when it has none.
std::string CtagDoComando(const std::string& comando);

}  // namespace orvalis::tl1
