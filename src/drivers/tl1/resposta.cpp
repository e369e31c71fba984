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

Resposta LerResposta(const std::string& texto, const std::string& gatilho) {
    Resposta r;
    r.Linhas = orvalis::Linhas(texto);
    if (!r.Linhas.empty() && r.Linhas.back().empty()) r.Linhas.pop_back();
    if (r.Linhas.empty() || r.Linhas.back() != ";") return r;
    if (Contem(texto, "EN=DDOF!!!!") || Contem(texto, "EN=DDB")) {
        r.Status = Resposta::Estado::Ocupada;
    } else if (Contem(texto, "CTAG DENY")) {
        r.Status = Resposta::Estado::Negada;
        r.Erro = LinhaEaddEndesc(r.Linhas);
        if (r.Erro.empty())
            for (size_t i = 0; i < r.Linhas.size(); ++i) r.Erro += (i ? "\r\n" : "") + r.Linhas[i];
    } else if (Contem(texto, "CTAG COMPLD")) {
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
    }
    return r;
}

}  // namespace orvalis::tl1
