#include "drivers/tl1/resposta.hpp"

#include "common/texto.hpp"

namespace orvalis::tl1 {

namespace {
const std::string kTracos(40, '-');

// A line split at every tab: an empty piece between two tabs counts, nothing after a final tab.
std::vector<std::string> Pedacos(const std::string& linha) {
    if (linha.empty()) return {};
    std::vector<std::string> p = Dividir(linha, '\t');
    if (!p.empty() && p.back().empty()) p.pop_back();
    return p;
}

// Records are the lines between a header line and the dashed line that closes its block. A
// reply in several blocks repeats title, block information, dashes and header in each block:
// none of those is a record, and every record is taken once.
void PreencherLinhas(const std::vector<std::string>& linhas, size_t h, Tabela& t) {
    const std::string& cabecalho = linhas[h];
    const size_t colunas = t.Colunas().size();
    std::vector<std::vector<std::string>> pendentes;
    bool dentro = true;
    for (size_t i = h + 1; i < linhas.size(); ++i) {
        const std::string& linha = linhas[i];
        if (linha == cabecalho) {
            dentro = true;
            pendentes.clear();
            continue;
        }
        if (Contem(linha, kTracos)) {
            for (auto& p : pendentes) {
                size_t l = t.Adicionar();
                for (size_t c = 0; c < p.size() && c < colunas; ++c) t.Definir(l, c, p[c]);  // extra pieces dropped
            }
            pendentes.clear();
            dentro = false;
            continue;
        }
        if (!dentro) continue;
        std::vector<std::string> p = Pedacos(linha);
        if (!p.empty()) pendentes.push_back(std::move(p));
    }
}
}  // namespace

std::string LinhaEaddEndesc(const std::vector<std::string>& linhas) {
    std::string r;
    for (const auto& l : linhas)
        if (Contem(l, "EADD") || Contem(l, "ENDESC")) r = l;
    return r;
}

namespace {
// "M <ctag> <outcome>": the response line of the reply to the command with that tag; the
// outcome word (COMPLD, DENY, ...) goes to `desfecho`.
bool LinhaDeResposta(std::string_view linha, const std::string& ctag, std::string& desfecho) {
    std::vector<std::string_view> palavras;
    for (size_t i = 0; i < linha.size();) {
        while (i < linha.size() && static_cast<unsigned char>(linha[i]) <= 32) ++i;
        size_t j = i;
        while (j < linha.size() && static_cast<unsigned char>(linha[j]) > 32) ++j;
        if (j > i && palavras.size() < 3) palavras.push_back(linha.substr(i, j - i));
        i = j;
    }
    if (palavras.size() < 2 || palavras[0] != "M" || palavras[1] != ctag) return false;
    desfecho = palavras.size() > 2 ? std::string(palavras[2]) : std::string();
    return true;
}
}  // namespace

std::string CtagDoComando(const std::string& comando) {
    std::vector<std::string> campos = Dividir(comando.substr(0, comando.find(';')), ':');
    std::string ctag = campos.size() > 3 ? std::string(Aparar(campos[3])) : std::string();
    return ctag.empty() ? "CTAG" : ctag;
}

void Enquadrador::Linha(std::string_view linha) {
    std::string_view t = Aparar(linha);
    if (t == ";" || t == ">") {
        if (nosso_) {
            for (auto& l : bloco_) linhas_.push_back(std::move(l));
            linhas_.emplace_back(t);
            if (t == ";") completo_ = true;
        }
        // else an autonomous message, an acknowledgement or another tag's reply: skipped
        bloco_.clear();
        nosso_ = false;
        return;
    }
    if (t == "<" && !nosso_) {  // a prompt ends whatever came before it ("IP" acknowledgement)
        bloco_.clear();
        return;
    }
    std::string desfecho;
    if (LinhaDeResposta(t, ctag_, desfecho)) nosso_ = true;
    bloco_.emplace_back(linha);
}

bool Enquadrador::Acrescentar(std::string_view pedaco) {
    if (completo_) return true;
    size_t i = texto_.size();
    texto_.append(pedaco);
    // CR, LF and CR LF each end a line, as orvalis::Linhas reads them
    if (crAntes_ && i < texto_.size()) {
        crAntes_ = false;
        if (texto_[i] == '\n') inicioLinha_ = ++i;
    }
    for (; i < texto_.size() && !completo_; ++i) {
        char c = texto_[i];
        if (c != '\r' && c != '\n') continue;
        Linha(std::string_view(texto_).substr(inicioLinha_, i - inicioLinha_));
        if (c == '\r' && i + 1 < texto_.size() && texto_[i + 1] == '\n') ++i;
        else crAntes_ = c == '\r' && i + 1 == texto_.size();
        inicioLinha_ = i + 1;
    }
    // a final ";" needs no line end to close the reply
    if (!completo_ && nosso_ && inicioLinha_ < texto_.size() && Aparar(std::string_view(texto_).substr(inicioLinha_)) == ";") {
        for (const auto& l : bloco_) linhas_.push_back(l);
        linhas_.emplace_back(";");
        completo_ = true;
    }
    return completo_;
}

Quadro Enquadrador::Resultado() const {
    Quadro q;
    q.Completo = completo_;
    if (completo_) {
        q.Linhas = linhas_;
        return q;
    }
    // incomplete: everything received, for the log and the caller's view
    q.Linhas = orvalis::Linhas(texto_);
    if (!q.Linhas.empty() && q.Linhas.back().empty()) q.Linhas.pop_back();
    return q;
}

Quadro EnquadrarResposta(const std::string& recebido, const std::string& ctag) {
    Enquadrador e(ctag);
    e.Acrescentar(recebido);
    return e.Resultado();
}

Resposta LerResposta(const std::string& texto, const std::string& gatilho, const std::string& ctag) {
    Resposta r;
    Quadro q = EnquadrarResposta(texto, ctag);
    r.Linhas = std::move(q.Linhas);
    if (!q.Completo) return r;
    std::string resposta;
    for (const auto& l : r.Linhas) resposta += l + "\r\n";
    // how the reply ended: the word after the tag on its (first) response line
    std::string desfecho;
    for (const auto& l : r.Linhas)
        if (LinhaDeResposta(l, ctag, desfecho)) break;
    if (Contem(resposta, "EN=DDOF!!!!") || Contem(resposta, "EN=DDB")) {
        r.Status = Resposta::Estado::Ocupada;
    } else if (desfecho == "DENY") {
        r.Status = Resposta::Estado::Negada;
        r.Erro = LinhaEaddEndesc(r.Linhas);
        if (r.Erro.empty())
            for (size_t i = 0; i < r.Linhas.size(); ++i) r.Erro += (i ? "\r\n" : "") + r.Linhas[i];
    } else if (desfecho == "COMPLD") {
        r.Status = Resposta::Estado::Completa;
        if (gatilho.empty()) return r;
        for (size_t h = 0; h < r.Linhas.size(); ++h) {
            if (!Contem(r.Linhas[h], gatilho)) continue;
            for (const std::string& nome : Pedacos(r.Linhas[h])) r.Dados.AdicionarColuna(nome, TipoCampo::Texto, 255);
            r.TemTabela = !r.Dados.Colunas().empty();
            if (r.TemTabela) PreencherLinhas(r.Linhas, h, r.Dados);
            break;
        }
    } else {
        r.Status = Resposta::Estado::Desconhecida;
        r.Erro = "Resposta TL1 não reconhecida: M " + ctag + " " + desfecho;
    }
    return r;
}

}  // namespace orvalis::tl1
