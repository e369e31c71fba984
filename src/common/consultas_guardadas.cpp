/*
 * Answers repeated listings from memory for as long as a fingerprint statement returns the same
 * values as when the rows were read. Each call runs the fingerprint on the caller's session, looks
 * up a key built from the SQL, table name and parameters, and on a miss reads the rows and
 * fingerprints again before keeping them. One mutex guards the map, its running row total and the
 * read counter, and is released while statements run.
 */
#include "common/consultas_guardadas.hpp"

#include <cstdio>
#include <stdexcept>
#include <type_traits>

namespace orvalis {

namespace {

double Numero(double x) { return x; }
double Numero(const DataHora& x) { return x.dias; }

// The statement's identity and its values, told apart by type so that 1 and "1" differ.
std::string Chave(const std::string& sql, const std::string& nomeTabela, const ParametrosSql& parametros) {
    std::string chave = sql;
    chave += '\0';
    chave += nomeTabela;
    for (const Valor& v : parametros) {
        chave += '\0';
        chave += char('0' + v.index());
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                // The length prefix marks where the text ends, so a NUL inside it cannot pass for
                // the next parameter: "ab" adds "2:ab". A null adds only its type character.
                if constexpr (std::is_same_v<T, std::string>) chave += std::to_string(x.size()) + ':' + x;  // any byte in it
                else if constexpr (std::is_same_v<T, DataHora> || std::is_same_v<T, double>) {
                    char numero[32];
                    std::snprintf(numero, sizeof numero, "%.17g", Numero(x));  // every bit of it
                    chave += numero;
                } else if constexpr (!std::is_same_v<T, std::monostate>) chave += std::to_string(x);
            },
            v);
    }
    return chave;
}

std::vector<Valor> Impressao(soci::session& sessao, const std::string& impressao) {
    Tabela lida = Consultar(sessao, impressao);
    if (lida.Linhas() != 1) throw std::logic_error("a fingerprint statement answers one row");
    return lida.Dados().front();
}

}  // namespace

std::shared_ptr<const Tabela> ConsultasGuardadas::Consultar(soci::session& sessao, const std::string& impressao,
                                                            const std::string& sql, const ParametrosSql& parametros,
                                                            const std::string& nomeTabela) {
    std::vector<Valor> agora = Impressao(sessao, impressao);
    const std::string chave = Chave(sql, nomeTabela, parametros);
    {
        std::lock_guard trava(mutex_);
        auto it = guardadas_.find(chave);
        // An entry with another fingerprint stays until a newer result replaces it or it is
        // evicted.
        if (it != guardadas_.end() && it->second.impressao == agora) return it->second.tabela;
    }
    // Qualified because the member of the same name hides the free function.
    auto tabela = std::make_shared<const Tabela>(orvalis::Consultar(sessao, sql, parametros, nomeTabela));
    // Kept only when nothing changed while the rows were read: rows newer than the fingerprint
    // they are kept under would be answered after a change that undid what they show.
    const bool mesma = Impressao(sessao, impressao) == agora;
    std::lock_guard trava(mutex_);
    ++lidas_;
    // A table over the row limit would empty the cache and still not fit.
    if (!mesma || tabela->Linhas() > maximoLinhas_) return tabela;
    if (auto it = guardadas_.find(chave); it != guardadas_.end()) {
        // Old rows leave the total first: with a limit of 100, 90 held and 40 replaced by 50,
        // nothing else is evicted.
        linhas_ -= it->second.tabela->Linhas();
        guardadas_.erase(it);
    }
    while (!guardadas_.empty() && (guardadas_.size() >= maximo_ || linhas_ + tabela->Linhas() > maximoLinhas_)) {
        linhas_ -= guardadas_.begin()->second.tabela->Linhas();
        guardadas_.erase(guardadas_.begin());
    }
    linhas_ += tabela->Linhas();
    guardadas_.emplace(chave, Guardada{std::move(agora), tabela});
    return tabela;
}

void ConsultasGuardadas::Esquecer() {
    std::lock_guard trava(mutex_);
    // Callers still holding a table keep it through their shared pointer.
    guardadas_.clear();
    linhas_ = 0;
}

size_t ConsultasGuardadas::Linhas() const {
    std::lock_guard trava(mutex_);
    return linhas_;
}

size_t ConsultasGuardadas::Guardadas() const {
    std::lock_guard trava(mutex_);
    return guardadas_.size();
}

uint64_t ConsultasGuardadas::Lidas() const {
    std::lock_guard trava(mutex_);
    return lidas_;
}

}  // namespace orvalis
