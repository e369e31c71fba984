#pragma once
// The one in-memory result table of the system: named, typed columns and nullable cells.
// Drivers fill it, methods return it inside a dataset container, the wire encodes it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvalis {

enum class TipoCampo { Inteiro, Inteiro64, Real, Booleano, Texto, DataHora };

std::string_view NomeTipo(TipoCampo tipo);                     // "integer", "largeint", …
std::optional<TipoCampo> TipoPorNome(std::string_view nome);

// A date and time as days since 1899-12-30 00:00 (the fraction is the time of day), local time.
struct DataHora {
    double dias = 0;
    static DataHora De(int ano, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0, int ms = 0);
    static DataHora Agora();
    // "yyyy-mm-ddThh:nn:ss.zzz"
    std::string Texto() const;
    // Reads "yyyy-mm-dd", "yyyy-mm-ddThh:nn:ss" or "…ss.zzz" (a space may replace the T).
    static std::optional<DataHora> DeTexto(std::string_view texto);
    bool operator==(const DataHora&) const = default;
    auto operator<=>(const DataHora&) const = default;
};

using Valor = std::variant<std::monostate, int32_t, int64_t, double, bool, std::string, DataHora>;

struct Coluna {
    std::string nome;
    TipoCampo tipo = TipoCampo::Texto;
    int tamanho = 0;  // maximum length of a text column in characters; 0 = unlimited
};

class Tabela {
public:
    using Linha = std::vector<Valor>;

    Tabela() = default;
    explicit Tabela(std::string nome) : nome_(std::move(nome)) {}

    const std::string& Nome() const { return nome_; }
    void DefinirNome(std::string nome) { nome_ = std::move(nome); }

    // Adds a column (only while the table has no rows); returns its position.
    size_t AdicionarColuna(std::string nome, TipoCampo tipo, int tamanho = 0);
    const std::vector<Coluna>& Colunas() const { return colunas_; }
    // Position of a column by name without regard to case, or nothing.
    std::optional<size_t> IndiceColuna(std::string_view nome) const;
    size_t PosicaoColuna(std::string_view nome) const;  // raises std::out_of_range when missing

    // Appends a row of nulls and returns its position.
    size_t Adicionar();
    // Appends a row from values in column order (converted to each column's type).
    size_t Adicionar(std::initializer_list<Valor> valores);
    // Appends a whole row whose values already have the columns' types (null or the column's
    // own alternative), without converting: for bulk loads. Raises std::invalid_argument when
    // the number of values or a value's type does not match.
    size_t AdicionarLinha(Linha valores);
    void Reservar(size_t linhas) { linhas_.reserve(linhas); }
    size_t Linhas() const { return linhas_.size(); }
    bool Vazia() const { return linhas_.empty(); }
    const std::vector<Linha>& Dados() const { return linhas_; }

    // Stores a value converted to the column's type; raises std::invalid_argument when it
    // cannot take it. Text longer than the column's size is cut to it.
    void Definir(size_t linha, size_t coluna, Valor valor);
    void Definir(size_t linha, std::string_view coluna, Valor valor) { Definir(linha, PosicaoColuna(coluna), std::move(valor)); }
    const Valor& Obter(size_t linha, size_t coluna) const { return linhas_.at(linha).at(coluna); }
    const Valor& Obter(size_t linha, std::string_view coluna) const { return Obter(linha, PosicaoColuna(coluna)); }
    bool Nulo(size_t linha, std::string_view coluna) const;
    // Readers with the usual conversions; a null reads as empty text, 0 or false.
    std::string Texto(size_t linha, std::string_view coluna) const;
    int64_t Inteiro(size_t linha, std::string_view coluna) const;
    bool Booleano(size_t linha, std::string_view coluna) const;

    // Stable sort by one column; nulls first when ascending.
    void Ordenar(std::string_view coluna, bool crescente = true);
    // A copy holding only the rows for which the predicate answers true.
    Tabela Filtrar(const std::function<bool(const Tabela&, size_t)>& manter) const;

private:
    std::string nome_;
    std::vector<Coluna> colunas_;
    std::vector<Linha> linhas_;
};

// A value converted to a column type; nothing when it cannot be.
std::optional<Valor> ConverterValor(const Valor& valor, TipoCampo tipo);
// The text form used by Tabela::Texto.
std::string ValorComoTexto(const Valor& valor);

}  // namespace orvalis
