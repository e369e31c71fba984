/*
 * Writes a client's record into a table whose columns are known only at run time. The catalog's
 * column list, cached per table, decides which of the client's fields count, how each value is
 * converted and how the names are spelled in the SQL. GravarRegistro collects names and values in
 * two parallel lists, then builds one update or insert with the values bound as parameters. It
 * works on the caller's session and does not commit, so the caller decides when the write takes
 * effect.
 */
#include "dominio/registros.hpp"

#include "common/firebird.hpp"

#include "common/cifra.hpp"
#include "common/limites_valor.hpp"
#include "common/texto.hpp"

#include <map>
#include <mutex>
#include <stdexcept>

namespace orvalis {

namespace {

struct ColunaReal {
    std::string nome;  // as the catalog holds it
    TipoCampo tipo;
    int tamanho;       // characters, for text
};

// The real columns of a table, from the catalog (read once per table: the schema is fixed
// while the server runs).
std::vector<ColunaReal> ColunasReais(soci::session& sessao, const std::string& tabela) {
    // The lock is not held while the catalog is read. Two threads missing at once both read it and
    // store the same list, which costs one extra query.
    static std::mutex mutex;
    static std::map<std::string, std::vector<ColunaReal>> cache;
    const std::string chave = Maiusculas(tabela);
    {
        std::lock_guard t(mutex);
        if (auto it = cache.find(chave); it != cache.end()) return it->second;
    }
    std::vector<ColunaReal> colunas;
    for (ColunaCatalogo& c : ColunasDoCatalogo(sessao, chave)) colunas.push_back({std::move(c.nome), c.tipo, c.tamanho});
    // Thrown before the cache is filled, so an unknown table is looked up again next time.
    if (colunas.empty()) throw std::runtime_error("Tabela desconhecida: " + tabela);
    std::lock_guard trava(mutex);
    cache[chave] = colunas;
    return colunas;
}

// The pointer leads into `colunas` and is good only while that vector lives unchanged.
const ColunaReal* Achar(const std::vector<ColunaReal>& colunas, std::string_view nome) {
    for (const auto& c : colunas)
        if (IgualSemCaixa(c.nome, nome)) return &c;
    return nullptr;
}

std::string Campo(std::string_view nome) { return "Campo '" + std::string(PrimeirosCaracteres(nome, 64)) + "': "; }

// An empty text in a column that is not text is what a client's blank field sends: no value, as
// ever. Anything else either fits the column or refuses the record.
bool EmBranco(const Valor& v, TipoCampo tipo) {
    // Three spaces are blank for an integer column but remain a real value for a text column. A
    // null is not blank here, as it holds no string.
    auto* s = std::get_if<std::string>(&v);
    return s && tipo != TipoCampo::Texto && Aparar(*s).empty();
}

// The value converted to what the column takes; a value it cannot take (a text in a number, a
// fraction in an integer, a text longer than the column) refuses the record, naming the field.
Valor ValorParaColuna(const Valor& v, const ColunaReal& c) {
    auto convertido = ConverterValor(v, c.tipo);
    if (!convertido) throw ValorRecusado(Campo(c.nome) + "valor inválido para o tipo " + std::string(NomeTipo(c.tipo)));
    // The size is in characters, not bytes: "ção" counts as 3 although it takes 5 bytes in UTF-8.
    if (auto* s = std::get_if<std::string>(&*convertido); s && c.tamanho > 0 && ContarCaracteres(*s) > size_t(c.tamanho))
        throw ValorRecusado(Campo(c.nome) + "texto maior que o tamanho da coluna (" + std::to_string(c.tamanho) + " caracteres)");
    return std::move(*convertido);
}

}  // namespace

// The reference points into `dados`, which must outlive it.
const Tabela& RegistroRecebido(const TFDJSONDataSets& dados) {
    if (dados.Quantidade() == 0 || dados.Obter(0).Vazia()) throw std::runtime_error("Nenhum registro recebido");
    return dados.Obter(0);
}

int InteiroDoRegistro(const Tabela& registro, std::string_view coluna) {
    auto i = registro.IndiceColuna(coluna);
    if (!i || EmBranco(registro.Obter(0, *i), TipoCampo::Inteiro)) return 0;
    auto v = ConverterValor(registro.Obter(0, *i), TipoCampo::Inteiro);
    if (!v) throw ValorRecusado(Campo(coluna) + "esperado número inteiro");
    // A null passes the conversion without holding an integer, and so becomes 0.
    return std::holds_alternative<int32_t>(*v) ? std::get<int32_t>(*v) : 0;
}

ParametrosSql ValoresParaColunas(soci::session& sessao, const std::string& tabela, const Tabela& registro,
                                 std::initializer_list<const char*> colunas) {
    const auto reais = ColunasReais(sessao, tabela);
    ParametrosSql valores;
    for (const char* coluna : colunas) {
        auto i = registro.IndiceColuna(coluna);
        const ColunaReal* real = Achar(reais, coluna);
        // A null still takes its place in the list, so the values stay aligned with the order of
        // `colunas` and with the query's parameters.
        if (!i || !real || EmBranco(registro.Obter(0, *i), real->tipo)) valores.push_back(Valor{});
        else valores.push_back(ValorParaColuna(registro.Obter(0, *i), *real));
    }
    return valores;
}

int GravarRegistro(soci::session& sessao, const std::string& tabela, const Tabela& registro,
                   std::optional<int> idExistente, const RegrasGravacao& regras) {
    const auto reais = ColunasReais(sessao, tabela);
    std::vector<std::string> nomes;
    ParametrosSql valores;

    auto copiar = [&](const ColunaReal& real, const Valor& bruto) {
        const bool senha = regras.senhas.count(Maiusculas(real.nome)) > 0;
        if (senha) {
            std::string texto = ValorComoTexto(bruto);
            // Passwords skip the blank test below: without senhaVaziaMantem an empty one is
            // scrambled and stored, replacing the old one.
            if (texto.empty() && regras.senhaVaziaMantem) return;
            nomes.push_back(real.nome), valores.push_back(ValorParaColuna(CifrarSenha(texto), real));
            // The length check sees the scrambled text, since that is what the column must hold.
            return;
        }
        // Skipping leaves the column out of the statement, so an update keeps the stored value
        // instead of setting it to null.
        if (EmBranco(bruto, real.tipo)) return;
        nomes.push_back(real.nome), valores.push_back(ValorParaColuna(bruto, real));
    };

    if (!regras.somente.empty()) {
        for (const std::string& coluna : regras.somente) {
            auto i = registro.IndiceColuna(coluna);
            if (!i) {
                // Only absence from the record raises; a listed column that the table lacks is
                // passed over below.
                if (regras.exigirColunas) throw std::runtime_error("Campo '" + coluna + "' não encontrado");
                continue;
            }
            if (const ColunaReal* real = Achar(reais, coluna)) copiar(*real, registro.Obter(0, *i));
        }
    } else {
        for (size_t i = 0; i < registro.Colunas().size(); ++i) {
            const std::string& nome = registro.Colunas()[i].nome;
            if (IgualSemCaixa(nome, "ID")) continue;
            const ColunaReal* real = Achar(reais, nome);
            // The same column may arrive twice, as "nome" and "NOME". The first one copied wins,
            // because naming a column twice would make the statement invalid.
            if (!real || std::find(nomes.begin(), nomes.end(), real->nome) != nomes.end()) continue;
            copiar(*real, registro.Obter(0, i));
        }
    }

    const std::string tabelaSql = "\"" + Maiusculas(tabela) + "\"";
    if (idExistente) {
        // With nothing to copy no statement runs, since an empty set list is not valid SQL; the ID
        // is answered all the same.
        if (!nomes.empty()) {
            std::string sql = "update " + tabelaSql + " set ";
            // For NOME and HOST this gives set "NOME" = :p0, "HOST" = :p1 where ID = :id. Values
            // are bound in marker order, so the ID is appended last.
            for (size_t i = 0; i < nomes.size(); ++i) sql += (i ? ", \"" : "\"") + nomes[i] + "\" = :p" + std::to_string(i);
            sql += " where ID = :id";
            valores.push_back(*idExistente);
            Executar(sessao, sql, valores);
        }
        return *idExistente;
    }
    int id = ProximoId(sessao, tabela);
    std::string colunas = "ID", marcadores = ":id";
    for (size_t i = 0; i < nomes.size(); ++i) colunas += ", \"" + nomes[i] + "\"", marcadores += ", :p" + std::to_string(i);
    // Here :id is the first marker, so the ID goes in front of the values.
    valores.insert(valores.begin(), id);
    Executar(sessao, "insert into " + tabelaSql + " (" + colunas + ") values (" + marcadores + ")", valores);
    return id;
}

}  // namespace orvalis
