#pragma once
// Reading the walk tool's output and turning the five columns of an OLT into rows of
// onus_snmp_coleta while the walks still run.
#include "common/codepage.hpp"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvalis {

struct OnuColetada {
    std::string oid, serial, sv, hvFull, hv;
    int online = 0;
    double sinal = 0;
};

// The five columns, in walk order: serial, online, sv, hv, sinal.
enum ColunaOnu { kSerial, kOnline, kSv, kHv, kSinal, kColunas };

// The five outputs of an OLT's walks read as they arrive, each column fed by one thread. Only
// lines "OID=.<oid>, Type=<type>, Value=<value>" count, matched by ONU index (the last
// component of the printed OID); in each column the first line of an index wins. A row is
// handed out as soon as all five columns have shown its index, so it can be written while the
// walks still run; the serial column's other indexes become rows once every walk has ended,
// with empty values where a column did not show them. Text fields are cut to the columns' 60
// characters (HV: the last three characters of the hardware version).
class MontagemOnus {
public:
    explicit MontagemOnus(CodePage codePage) : codePage_(std::move(codePage)) {}

    // A piece of column `coluna`'s output, as read, in the device's code page. Never throws: a
    // failure is kept for Erro().
    void Receber(size_t coluna, std::string_view pedaco);
    // Column `coluna`'s output is complete.
    void Terminar(size_t coluna);
    // Waits until at least `lote` rows are ready or every column has ended, and takes the ready
    // rows. Empty only when every column has ended and every ready row was taken.
    std::vector<OnuColetada> Aguardar(size_t lote);
    // Once every column has ended: the serial column's rows that were not ready, in its order.
    std::vector<OnuColetada> Restantes();
    // Why the outputs could not be read (their code page), or empty.
    std::string Erro();
    // Once every column has ended: how many indexes the serial column showed, and whether a
    // column's tool reported a failure (a line starting with "%").
    size_t IndicesSerial();
    bool Falhou(size_t coluna);

private:
    // The values an index has shown so far, by column.
    struct Linha {
        std::array<std::string, kColunas> valores;
        std::uint8_t presentes = 0;  // the columns that showed it
    };
    void Converter(size_t coluna);                    // reads the column's pending complete lines
    void Ler(size_t coluna, std::string_view texto);  // with the lock held
    CodePage codePage_;
    std::array<std::string, kColunas> pendente_;  // an unfinished last line; only its column's thread touches it
    std::mutex mutex_;
    std::condition_variable mudou_;
    struct Hash {  // finds a std::string key by a string_view
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, Linha, Hash, std::equal_to<>> linhas_;  // by index
    std::vector<std::string_view> ordemSerial_;  // the serial column's indexes in its order (keys of linhas_)
    std::array<bool, kColunas> falhou_{};
    std::vector<OnuColetada> prontas_;
    size_t esperadas_ = 0;  // what the waiting writer asked for
    size_t terminadas_ = 0;
    std::string erro_;
};

// The signal walked in hundredths of dBm as dBm; 0 when the text is not a number.
double SinalDbm(std::string_view texto);

}  // namespace orvalis
