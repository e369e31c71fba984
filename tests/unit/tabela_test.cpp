/*
 * Checks the typed in-memory table, its date type and the JSON form in which tables travel. The
 * first tests build a fresh table through Exemplo, so edits and sorts in one test do not reach
 * another. DataSetsParaJson and DataSetsDeJson are then run as inverses, through real JSON text,
 * to show that types, nulls and column sizes survive. The two directions treat bad data
 * differently: decoding refuses it with std::invalid_argument, while encoding turns a value JSON
 * cannot carry into null.
 */
#include "common/json.hpp"
#include "common/limites_valor.hpp"
#include "common/tabela.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <limits>

namespace orvalis {
namespace {

// The rows are out of ID order (3, 1, 2) so that sorting has something to do, and each of the last
// three columns and SINAL has a null in some row. Cells follow the order in which the columns were
// added.
Tabela Exemplo() {
    Tabela t("olts");
    t.AdicionarColuna("ID", TipoCampo::Inteiro);
    t.AdicionarColuna("NOME", TipoCampo::Texto, 5);
    t.AdicionarColuna("SINAL", TipoCampo::Real);
    t.AdicionarColuna("ONLINE", TipoCampo::Booleano);
    t.AdicionarColuna("DATA", TipoCampo::DataHora);
    t.AdicionarColuna("BYTES", TipoCampo::Inteiro64);
    // The value 1 << 40 does not fit in 32 bits, so it tells Inteiro64 apart from Inteiro in the
    // round trip.
    t.Adicionar({3, std::string("gamma"), -21.5, true, DataHora::De(2021, 3, 25, 14, 7, 9, 120), int64_t(1) << 40});
    // NOME holds 5 characters, so "alphabet" is stored over its limit on purpose. Valor{} is the
    // null cell.
    t.Adicionar({1, std::string("alphabet"), Valor{}, false, Valor{}, Valor{}});
    // DataHora{} is day zero, a real value and not a null; 0.0 in SINAL likewise differs from the
    // null in the row above.
    t.Adicionar({2, std::string("beta"), 0.0, Valor{}, DataHora{}, int64_t(-1)});
    return t;
}

TEST(Tabela, TypedCellsConversionsAndLimits) {
    Tabela t = Exemplo();
    EXPECT_EQ(t.Texto(1, "nome"), "alpha");  // cut to the column size; names without case
    EXPECT_TRUE(t.Nulo(1, "SINAL"));
    EXPECT_EQ(t.Inteiro(0, "ID"), 3);
    EXPECT_TRUE(t.Booleano(0, "ONLINE"));
    // Text set into an integer column is converted, with the spaces around it ignored. The decoder
    // is stricter: a quoted number in an integer column of the JSON is refused.
    t.Definir(2, "ID", std::string(" 42 "));
    EXPECT_EQ(t.Inteiro(2, "ID"), 42);
    EXPECT_THROW(t.Definir(2, "ID", std::string("abc")), std::invalid_argument);
    // 1 << 33 is 8589934592, past the 32-bit range of Inteiro; it is refused rather than wrapped.
    EXPECT_THROW(t.Definir(2, "ID", int64_t(1) << 33), std::invalid_argument);
    EXPECT_THROW(t.Definir(2, "DATA", std::string("ontem")), std::invalid_argument);
    EXPECT_THROW(t.Texto(0, "NAOEXISTE"), std::out_of_range);
    // The same kind of call works in Exemplo while the table is empty. Once rows exist the set of
    // columns is closed, since a new one would leave those rows short of a cell.
    EXPECT_THROW(t.AdicionarColuna("X", TipoCampo::Texto), std::logic_error);
}

TEST(Tabela, SortAndFilter) {
    Tabela t = Exemplo();
    t.Ordenar("ID");
    EXPECT_EQ(t.Inteiro(0, "ID"), 1);
    EXPECT_EQ(t.Inteiro(2, "ID"), 3);
    t.Ordenar("SINAL", false);
    // In descending order a null comes last, so the IDs run 2, 3, 1.
    EXPECT_EQ(t.Inteiro(0, "ID"), 2);  // 0.0 > -21.5 > null
    EXPECT_TRUE(t.Nulo(2, "SINAL"));
    // The predicate gets the table and a row index, not a row. The result is a separate table with
    // the same columns and the rows with IDs 2 and 3.
    Tabela f = t.Filtrar([](const Tabela& x, size_t l) { return x.Inteiro(l, "ID") >= 2; });
    EXPECT_EQ(f.Linhas(), 2u);
    EXPECT_EQ(f.Colunas().size(), t.Colunas().size());
}

TEST(DataHora, TextFormAndZeroDate) {
    EXPECT_EQ(DataHora{}.Texto(), "1899-12-30T00:00:00.000");
    EXPECT_EQ(DataHora::De(2021, 3, 25, 14, 7, 9, 120).Texto(), "2021-03-25T14:07:09.120");
    // Before day zero the day number is negative, yet the hours must still count forward from
    // midnight: 6 stays 06:00 of the 29th.
    EXPECT_EQ(DataHora::De(1899, 12, 29, 6).Texto(), "1899-12-29T06:00:00.000");
    // The last millisecond of a leap day must not round up into the next day.
    EXPECT_EQ(DataHora::DeTexto("2024-02-29T23:59:59.999")->Texto(), "2024-02-29T23:59:59.999");
    EXPECT_EQ(DataHora::DeTexto("2024-02-29")->Texto(), "2024-02-29T00:00:00.000");
    // Text that is no date gives an empty optional, not an exception, so callers must test it
    // before reading it.
    EXPECT_FALSE(DataHora::DeTexto("2024-13-01"));
    EXPECT_FALSE(DataHora::DeTexto("x"));
}

TEST(DataSetsJson, EncodeDecodeRoundTripKeepsTypesAndNulls) {
    TFDJSONDataSets ds(Exemplo());
    boost::json::value j = DataSetsParaJson(ds);
    const auto& d0 = j.at("datasets").at(0);
    EXPECT_EQ(d0.at("name"), "olts");
    // The declared size travels with the column; without it the receiver could not apply the limit
    // on text length.
    EXPECT_EQ(d0.at("columns").at(1), (boost::json::object{{"name", "NOME"}, {"type", "string"}, {"size", 5}}));
    EXPECT_EQ(d0.at("columns").at(5).at("type"), "largeint");
    EXPECT_EQ(d0.at("rows").at(0).at(4), "2021-03-25T14:07:09.120");
    EXPECT_TRUE(d0.at("rows").at(1).at(2).is_null());

    // Going through serialized text, not just the value in memory, also tests how numbers and
    // dates are written and read.
    TFDJSONDataSets volta = DataSetsDeJson(boost::json::parse(boost::json::serialize(j)));
    ASSERT_EQ(volta.Quantidade(), 1u);
    const Tabela& t = volta.Obter(0);
    // Comparing all cells at once catches a null that comes back as zero, or a zero date that
    // comes back as null.
    EXPECT_EQ(t.Dados(), ds.Obter(0).Dados());
    EXPECT_EQ(t.Colunas()[1].tamanho, 5);
}

TEST(DataSetsJson, MalformedContainersAreRefusedClearly) {
    // In order: a root that is no object, datasets that are no array, missing columns, an unknown
    // type, a row with more cells than columns, text and then a fraction in an integer column, and
    // a date that cannot be read. Each is valid JSON, so the exception comes from the decoder and
    // not the parser.
    const char* casos[] = {
        R"([])",
        R"({"datasets":{}})",
        R"({"datasets":[{"rows":[]}]})",
        R"({"datasets":[{"columns":[{"name":"A","type":"blob"}]}]})",
        R"({"datasets":[{"columns":[{"name":"A","type":"integer"}],"rows":[[1,2]]}]})",
        R"({"datasets":[{"columns":[{"name":"A","type":"integer"}],"rows":[["1"]]}]})",
        R"({"datasets":[{"columns":[{"name":"A","type":"integer"}],"rows":[[1.5]]}]})",
        R"({"datasets":[{"columns":[{"name":"A","type":"datetime"}],"rows":[["amanhã"]]}]})",
    };
    for (const char* c : casos) EXPECT_THROW(DataSetsDeJson(boost::json::parse(c)), std::invalid_argument) << c;
}

// Numbers and dates from a client outside what their column holds are refused naming the field,
// before any conversion (a double beyond long long used to be cast to it, infinity kept and
// written back as the bare word Infinity, a date of 1e7 days saved as the year 29279); the
// bounds themselves are taken.
TEST(DataSetsJson, NumbersAndDatesOutsideTheirColumnAreRefusedNamingTheField) {
    struct Caso {
        const char* tipo;
        const char* valor;
        const char* resultado;  // the error, or the cell as it goes back out
    };
    // The forms of number are mixed because the parser keeps them as different kinds:
    // 18446744073709551615 fits only an unsigned 64-bit integer, and 3e9 is a double. 1.5 is
    // within range but not whole, so it gets the other message. 1e400 overflows a double and is
    // refused even in a string column.
    const Caso recusados[] = {
        {"integer", "1e19", "campo 'I': número fora do intervalo do tipo integer"},
        {"integer", "18446744073709551615", "campo 'I': número fora do intervalo do tipo integer"},
        {"integer", "2147483648", "campo 'I': número fora do intervalo do tipo integer"},
        {"integer", "-2147483649", "campo 'I': número fora do intervalo do tipo integer"},
        {"integer", "3e9", "campo 'I': número fora do intervalo do tipo integer"},
        {"integer", "1.5", "campo 'I': valor inválido para o tipo integer"},
        {"largeint", "1e19", "campo 'I': número fora do intervalo do tipo largeint"},
        {"largeint", "9223372036854775808", "campo 'I': número fora do intervalo do tipo largeint"},
        {"largeint", "9.3e18", "campo 'I': número fora do intervalo do tipo largeint"},
        {"float", "1e400", "campo 'I': número fora do intervalo"},
        {"float", "-1e400", "campo 'I': número fora do intervalo"},
        {"string", "1e400", "campo 'I': número fora do intervalo"},
        {"datetime", "1e15", "campo 'I': data fora dos anos 1 a 9999"},
        {"datetime", "1e7", "campo 'I': data fora dos anos 1 a 9999"},
        {"datetime", "-1e7", "campo 'I': data fora dos anos 1 a 9999"},
        {"datetime", "\"0000-01-01\"", "campo 'I': valor inválido para o tipo datetime"},
    };
    // A date may arrive as a count of days from 1899-12-30: 2958465.5 is noon on 9999-12-31,
    // within the last day allowed. 7.0 is taken as an integer because it has no fraction.
    const Caso aceitos[] = {
        {"integer", "2147483647", "2147483647"},
        {"integer", "-2147483648", "-2147483648"},
        {"integer", "7.0", "7"},
        {"largeint", "9223372036854775807", "9223372036854775807"},
        {"largeint", "-9223372036854775808", "-9223372036854775808"},
        {"float", "1e300", "1E300"},
        {"datetime", "2958465.5", "\"9999-12-31T12:00:00.000\""},
        {"datetime", "\"0001-01-01\"", "\"0001-01-01T00:00:00.000\""},
    };
    // The value is pasted in as raw JSON, so the parser sees the exact digits; a text value must
    // bring its own quotes.
    auto corpo = [](const Caso& c) {
        return std::string(R"({"datasets":[{"columns":[{"name":"I","type":")") + c.tipo + R"("}],"rows":[[)" + c.valor + "]]}]}";
    };
    for (const Caso& c : recusados) {
        SCOPED_TRACE(corpo(c));
        try {
            DataSetsDeJson(boost::json::parse(corpo(c)));
            // Reached only when nothing was thrown. The try block is used because the message is
            // compared as well as the type.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.resultado);
        }
    }
    for (const Caso& c : aceitos) {
        SCOPED_TRACE(corpo(c));
        TFDJSONDataSets ds = DataSetsDeJson(boost::json::parse(corpo(c)));
        // The cell is compared as serialized text, which also fixes its written form: 1e300 goes
        // back out as 1E300.
        EXPECT_EQ(boost::json::serialize(DataSetsParaJson(ds).at("datasets").at(0).at("rows").at(0).at(0)), c.resultado);
    }
}

// A text longer than the size its column declares is refused, not saved cut; a text within it
// is kept whole.
TEST(DataSetsJson, TextsLongerThanTheirDeclaredColumnAreRefused) {
    auto corpo = [](size_t n) {
        return R"({"datasets":[{"columns":[{"name":"NOME","type":"string","size":100}],"rows":[[")" + std::string(n, 'x') + R"("]]}]})";
    };
    // Exactly 100 characters in a column of 100 is the longest text taken.
    EXPECT_EQ(DataSetsDeJson(boost::json::parse(corpo(100))).Obter(0).Texto(0, "NOME").size(), 100u);
    try {
        // 40960 characters against 100. Adding a row in code cuts such a text, as "alphabet"
        // became "alpha", but the decoder must refuse it.
        DataSetsDeJson(boost::json::parse(corpo(40 * 1024)));
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "campo 'NOME': texto maior que o tamanho da coluna (100 caracteres)");
    }
    // There are no rows here, so the negative size is refused from the column declaration alone.
    EXPECT_THROW(DataSetsDeJson(boost::json::parse(R"({"datasets":[{"columns":[{"name":"N","type":"string","size":-1}]}]})")),
                 std::invalid_argument);
}

// Whatever a table holds (a device or a database may hand over infinity, NaN or a date out of
// every calendar), its JSON is valid: such cells go out as null.
TEST(DataSetsJson, OutputNeverHoldsInfinityNaNOrImpossibleDates) {
    Tabela t("t");
    t.AdicionarColuna("R", TipoCampo::Real);
    t.AdicionarColuna("D", TipoCampo::DataHora);
    // Each number fills both columns, once as a real and once as a count of days. 1e15 separates
    // the two rules: it is finite, so the real is kept, but as a date it lies beyond year 9999.
    for (double d : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN(), 1e15})
        t.AdicionarLinha({d, DataHora{d}});
    t.AdicionarLinha({1.25, DataHora::De(2024, 2, 29)});
    const std::string texto = boost::json::serialize(DataSetsParaJson(TFDJSONDataSets(t)));
    // The parser in its default mode rejects bare words such as Infinity or NaN, so reading the
    // text back without error proves it is valid JSON.
    boost::json::error_code ec;
    auto volta = boost::json::parse(texto, ec);
    ASSERT_FALSE(ec) << texto;
    const auto& linhas = volta.at("datasets").at(0).at("rows").as_array();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(linhas.at(i), (boost::json::array{nullptr, nullptr})) << texto;
    EXPECT_EQ(linhas.at(3), (boost::json::array{1e15, nullptr}));  // a number, but no date
    EXPECT_EQ(linhas.at(4), (boost::json::array{1.25, "2024-02-29T00:00:00.000"}));
    // A date out of range has an empty text form; Texto does not throw for it.
    EXPECT_EQ(DataHora{1e15}.Texto(), "");
}

}  // namespace
}  // namespace orvalis
