/*
 * Keeps typed rows in memory and converts values between the column types. Cells written through
 * Definir pass through ConverterValor, while AdicionarLinha only checks the types, so either way a
 * cell holds null or its column's own type. The typed readers convert again on the way out, and
 * Ordenar relies on that uniform type. Dates are a count of days in a double; the calendar
 * functions at the top translate between that count and year, month and day.
 */
#include "common/tabela.hpp"

#include "common/limites_valor.hpp"
#include "common/texto.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace orvalis {

namespace {

// Read in both directions, by NomeTipo and TipoPorNome, so a new type needs its pair here or it is
// named "string".
constexpr std::pair<TipoCampo, std::string_view> kNomesTipos[] = {
    {TipoCampo::Inteiro, "integer"}, {TipoCampo::Inteiro64, "largeint"}, {TipoCampo::Real, "float"},
    {TipoCampo::Booleano, "boolean"}, {TipoCampo::Texto, "string"},     {TipoCampo::DataHora, "datetime"},
};

// Days from 1970-01-01 for a civil date (proleptic Gregorian).
long long DiasDesde1970(int a, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its end: January and February
    // belong to the year before. 1970-01-01 becomes year 1969, day 306 of that year, and the
    // result is 0.
    a -= m <= 2;
    // Eras are blocks of 400 years, or 146097 days. Division truncates toward zero, so negative
    // years are shifted first to round down and keep yoe in 0..399.
    const long long era = (a >= 0 ? a : a - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(a - era * 400);
    // The -3 wraps in unsigned arithmetic, but the sum is still right: March gives 0, January 10.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DiasDesde1970, by the same eras and March years. Day 0 gives era 4, year 369 of it,
// day 306, month index 10, and so 1970-01-01.
void DataCivil(long long z, int& a, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    a = static_cast<int>(yoe) + static_cast<int>(era) * 400 + (m <= 2);
}

constexpr long long kDias1899a1970 = 25569;  // 1899-12-30 .. 1970-01-01

}  // namespace

std::string_view NomeTipo(TipoCampo tipo) {
    for (auto& [t, n] : kNomesTipos)
        if (t == tipo) return n;
    return "string";
}

std::optional<TipoCampo> TipoPorNome(std::string_view nome) {
    for (auto& [t, n] : kNomesTipos)
        if (IgualSemCaixa(n, nome)) return t;
    return std::nullopt;
}

DataHora DataHora::De(int ano, int mes, int dia, int hora, int minuto, int segundo, int ms) {
    double dias = double(DiasDesde1970(ano, unsigned(mes), unsigned(dia)) + kDias1899a1970);
    // The time is added forward even for days before the zero date: 1899-12-29 18:00 is -1 + 0.75,
    // or -0.25.
    double fracao = (((hora * 60.0 + minuto) * 60.0 + segundo) * 1000.0 + ms) / 86400000.0;
    return {dias + fracao};
}

DataHora DataHora::Agora() {
    auto agora = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(agora);
    std::tm tm{};
    localtime_r(&t, &tm);
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(agora.time_since_epoch()).count() % 1000);
    return De(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

bool DataHoraValida(const DataHora& d) {
    static const double minimo = DataHora::De(1, 1, 1).dias, maximo = DataHora::De(10000, 1, 1).dias;
    // The upper limit is exclusive: the first instant of year 10000 is already refused.
    return std::isfinite(d.dias) && d.dias >= minimo && d.dias < maximo;
}

std::string DataHora::Texto() const {
    if (!DataHoraValida(*this)) return {};  // no year of five digits, and no overflow in the milliseconds below
    // Rounding to whole milliseconds first hides the error of a binary fraction, which could
    // otherwise print a millisecond too early.
    long long msTotal = std::llround(dias * 86400000.0);
    // The day is rounded down, not toward zero, to keep msDia in 0..86399999: -0.25 gives day -1
    // and 18:00.
    long long dia = msTotal >= 0 ? msTotal / 86400000 : -((-msTotal + 86399999) / 86400000);
    long long msDia = msTotal - dia * 86400000;
    int a;
    unsigned m, d;
    DataCivil(dia - kDias1899a1970, a, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lld", a, m, d, msDia / 3600000,
                  msDia / 60000 % 60, msDia / 1000 % 60, msDia % 1000);
    return buf;
}

std::optional<DataHora> DataHora::DeTexto(std::string_view t) {
    int a = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    std::string texto(t);
    char sep = 0;
    int n = std::sscanf(texto.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d.%3d", &a, &m, &d, &sep, &h, &mi, &s, &ms);
    // The count of fields read tells the form: 3 for a date, 7 with a time, 8 with milliseconds. A
    // time without seconds gives 6 and is refused.
    if (n < 3 || (n > 3 && sep != 'T' && sep != ' ') || (n > 3 && n < 7)) return std::nullopt;
    if (a < 1 || m < 1 || m > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || ms < 0)
        return std::nullopt;
    return De(a, m, d, h, mi, s, ms);
}

size_t Tabela::AdicionarColuna(std::string nome, TipoCampo tipo, int tamanho) {
    // Rows get their cells when they are added, so a later column would leave them one short.
    if (!linhas_.empty()) throw std::logic_error("colunas só podem ser definidas numa tabela vazia");
    colunas_.push_back({std::move(nome), tipo, tamanho});
    return colunas_.size() - 1;
}

std::optional<size_t> Tabela::IndiceColuna(std::string_view nome) const {
    for (size_t i = 0; i < colunas_.size(); ++i)
        if (IgualSemCaixa(colunas_[i].nome, nome)) return i;
    return std::nullopt;
}

size_t Tabela::PosicaoColuna(std::string_view nome) const {
    if (auto i = IndiceColuna(nome)) return *i;
    throw std::out_of_range("Campo '" + std::string(nome) + "' não encontrado");
}

size_t Tabela::Adicionar() {
    linhas_.emplace_back(colunas_.size());
    return linhas_.size() - 1;
}

size_t Tabela::Adicionar(std::initializer_list<Valor> valores) {
    if (valores.size() > colunas_.size()) throw std::invalid_argument("mais valores que colunas");
    size_t l = Adicionar();
    size_t c = 0;
    for (const Valor& v : valores) Definir(l, c++, v);
    return l;
}

size_t Tabela::AdicionarLinha(Linha valores) {
    // Positions follow the order of both TipoCampo and Valor, so a change to either must be made
    // here too: Real is entry 2 and gives 3, the double.
    static constexpr size_t kAlternativa[] = {1, 2, 3, 4, 5, 6};  // Valor's alternative per TipoCampo
    // The checks come before the row is stored, so a refused row leaves the table as it was.
    if (valores.size() != colunas_.size()) throw std::invalid_argument("número de valores diferente do de colunas");
    for (size_t c = 0; c < valores.size(); ++c)
        if (valores[c].index() != 0 && valores[c].index() != kAlternativa[static_cast<size_t>(colunas_[c].tipo)])
            throw std::invalid_argument("valor de tipo diferente do da coluna " + colunas_[c].nome);
    linhas_.push_back(std::move(valores));
    return linhas_.size() - 1;
}

void Tabela::Definir(size_t linha, size_t coluna, Valor valor) {
    const auto& col = colunas_.at(coluna);
    auto convertido = ConverterValor(valor, col.tipo);
    if (!convertido)
        throw std::invalid_argument("Valor inválido para o campo '" + col.nome + "' (" +
                                    std::string(NomeTipo(col.tipo)) + ")");
    // The size counts characters while resize takes bytes: "ação" cut to 2 keeps 3 bytes, "aç".
    if (col.tamanho > 0)
        if (auto* s = std::get_if<std::string>(&*convertido)) s->resize(PrimeirosCaracteres(*s, size_t(col.tamanho)).size());
    linhas_.at(linha).at(coluna) = std::move(*convertido);
}

bool Tabela::Nulo(size_t linha, std::string_view coluna) const {
    return std::holds_alternative<std::monostate>(Obter(linha, coluna));
}

std::string Tabela::Texto(size_t linha, std::string_view coluna) const { return ValorComoTexto(Obter(linha, coluna)); }

int64_t Tabela::Inteiro(size_t linha, std::string_view coluna) const {
    auto v = ConverterValor(Obter(linha, coluna), TipoCampo::Inteiro64);
    // A null converts to a null rather than failing, so the type is tested too before the value is
    // taken.
    return v && std::holds_alternative<int64_t>(*v) ? std::get<int64_t>(*v) : 0;
}

bool Tabela::Booleano(size_t linha, std::string_view coluna) const {
    auto v = ConverterValor(Obter(linha, coluna), TipoCampo::Booleano);
    return v && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}

void Tabela::Ordenar(std::string_view coluna, bool crescente) {
    size_t c = PosicaoColuna(coluna);
    std::stable_sort(linhas_.begin(), linhas_.end(), [c, crescente](const Linha& a, const Linha& b) {
        // Variants compare by alternative first, and null is the first one. Descending swaps the
        // operands instead of negating the test, so equal rows still compare as equal and keep
        // their order.
        return crescente ? a[c] < b[c] : b[c] < a[c];
    });
}

Tabela Tabela::Filtrar(const std::function<bool(const Tabela&, size_t)>& manter) const {
    Tabela r(nome_);
    r.colunas_ = colunas_;
    for (size_t i = 0; i < linhas_.size(); ++i)
        if (manter(*this, i)) r.linhas_.push_back(linhas_[i]);
    return r;
}

std::optional<Valor> ConverterValor(const Valor& valor, TipoCampo tipo) {
    // A null fits every type and comes back as a filled result; an empty result means the
    // conversion failed.
    if (std::holds_alternative<std::monostate>(valor)) return Valor{};
    // Shared by the numeric and boolean targets. Dates give nothing, and text must be a whole
    // integer, so "3.0" fails where the double 3.0 gives 3.
    auto inteiro = [&]() -> std::optional<long long> {
        if (auto* i = std::get_if<int32_t>(&valor)) return *i;
        if (auto* i = std::get_if<int64_t>(&valor)) return *i;
        if (auto* b = std::get_if<bool>(&valor)) return *b ? 1 : 0;
        if (auto* d = std::get_if<double>(&valor))
            // range first: a double beyond long long does not convert (undefined behaviour)
            if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -0x1p63 && *d < 0x1p63) return static_cast<long long>(*d);
        if (auto* s = std::get_if<std::string>(&valor)) {
            long long v;
            if (ParaInteiro(Aparar(*s), v)) return v;
        }
        return std::nullopt;
    };
    switch (tipo) {
        case TipoCampo::Inteiro: {
            auto v = inteiro();
            if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
            return Valor{static_cast<int32_t>(*v)};
        }
        case TipoCampo::Inteiro64: {
            auto v = inteiro();
            if (!v) return std::nullopt;
            return Valor{static_cast<int64_t>(*v)};
        }
        case TipoCampo::Real: {
            if (auto* d = std::get_if<double>(&valor)) return Valor{*d};
            if (auto v = inteiro()) return Valor{double(*v)};
            if (auto* s = std::get_if<std::string>(&valor)) {
                try {
                    size_t usados = 0;
                    std::string t(Aparar(*s));
                    double d = std::stod(t, &usados);
                    // The whole text must be used: "1.5x" stops after 3 of 4 characters. stod
                    // raises on text that is no number or is out of range, and the catch turns
                    // that into no result.
                    if (usados == t.size()) return Valor{d};
                } catch (...) {
                }
            }
            return std::nullopt;
        }
        case TipoCampo::Booleano: {
            if (auto* b = std::get_if<bool>(&valor)) return Valor{*b};
            if (auto* s = std::get_if<std::string>(&valor)) {
                if (IgualSemCaixa(*s, "true")) return Valor{true};
                if (IgualSemCaixa(*s, "false")) return Valor{false};
            }
            if (auto v = inteiro()) return Valor{*v != 0};
            return std::nullopt;
        }
        case TipoCampo::Texto:
            if (std::holds_alternative<std::string>(valor)) return valor;
            return Valor{ValorComoTexto(valor)};
        case TipoCampo::DataHora:
            if (std::holds_alternative<DataHora>(valor)) return valor;
            if (auto* d = std::get_if<double>(&valor)) {
                // A double is taken as a day count, so 25569.0 is 1970-01-01.
                if (DataHoraValida(DataHora{*d})) return Valor{DataHora{*d}};
                return std::nullopt;
            }
            if (auto* s = std::get_if<std::string>(&valor))
                if (auto dh = DataHora::DeTexto(*s)) return Valor{*dh};
            return std::nullopt;
    }
    return std::nullopt;
}

std::string ValorComoTexto(const Valor& valor) {
    struct Visitante {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(int32_t v) const { return std::to_string(v); }
        std::string operator()(int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const {
            char buf[64];
            // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
            std::snprintf(buf, sizeof buf, "%.15g", v);
            return buf;
        }
        std::string operator()(bool v) const { return v ? "True" : "False"; }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const DataHora& v) const { return v.Texto(); }
    };
    return std::visit(Visitante{}, valor);
}

}  // namespace orvalis
