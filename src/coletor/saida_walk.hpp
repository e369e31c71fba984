#pragma once
// Reading the walk tool's output and turning the five columns of an OLT into rows of
// onus_snmp_coleta, either from complete outputs or while the walks still run.
#include "common/codepage.hpp"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvalis {

// A hash of texts that also finds a std::string key by a string_view.
struct HashTexto {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// The variables of one walk output, by ONU index (the last component of the printed OID).
// Only lines "OID=.<oid>, Type=<type>, Value=<value>" count; the first line of an index wins.
class ColunaWalk {
public:
    ColunaWalk() = default;
    explicit ColunaWalk(std::string_view saida) { Acrescentar(saida); }
    ColunaWalk(ColunaWalk&&) = default;  // the indexes point into the map's nodes, which a move keeps
    ColunaWalk(const ColunaWalk&) = delete;
    ColunaWalk& operator=(const ColunaWalk&) = delete;

    // Reads every line of `texto`; its end ends a line too. New indexes are appended to Indices().
    void Acrescentar(std::string_view texto);
    // The indexes in output order.
    const std::vector<std::string_view>& Indices() const { return indices_; }
    // The value of an index; empty when the index is missing or its value is empty.
    std::string_view Valor(std::string_view indice) const;
    // The tool reported a failure (a line starting with "%"), for example a lost answer.
    bool Falhou() const { return falhou_; }

private:
    std::unordered_map<std::string, std::string, HashTexto, std::equal_to<>> valores_;
    std::vector<std::string_view> indices_;
    bool falhou_ = false;
};

struct OnuColetada {
    std::string oid, serial, sv, hvFull, hv;
    int online = 0;
    double sinal = 0;
};

// The five columns, in walk order: serial, online, sv, hv, sinal.
enum ColunaOnu { kSerial, kOnline, kSv, kHv, kSinal, kColunas };
using ColunasWalk = std::array<ColunaWalk, kColunas>;

// The row of one index. Text fields are cut to the columns' 60 characters (HV: the last three
// characters of the hardware version).
OnuColetada MontarOnu(std::string_view indice, const ColunasWalk& colunas);
// One row per index of the serial column, in its order.
std::vector<OnuColetada> MontarOnus(const ColunasWalk& colunas);

// The five outputs of an OLT's walks read as they arrive, each column fed by one thread. A row
// is handed out as soon as all five columns have shown its index, so it can be written while
// the walks still run; the rows some column never shows are made once every walk has ended,
// with the same values MontarOnus would give.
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
    std::unordered_map<std::string, Linha, HashTexto, std::equal_to<>> linhas_;  // by index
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
