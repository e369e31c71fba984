#pragma once
// Reading the walk tool's output and turning the five columns of an OLT into rows of
// onus_snmp_coleta.
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvalis {

// The variables of one walk output, by ONU index (the last component of the printed OID).
// Only lines "OID=.<oid>, Type=<type>, Value=<value>" count; the first line of an index wins.
class ColunaWalk {
public:
    explicit ColunaWalk(std::string_view saida);
    // The indexes in output order.
    const std::vector<std::string_view>& Indices() const { return indices_; }
    // The value of an index; empty when the index is missing or its value is empty.
    std::string_view Valor(std::string_view indice) const;
    // The tool reported a failure (a line starting with "%"), for example a lost answer.
    bool Falhou() const { return falhou_; }

private:
    std::vector<std::string_view> indices_;
    std::unordered_map<std::string_view, std::string_view> valores_;
    bool falhou_ = false;
};

struct OnuColetada {
    std::string oid, serial, sv, hvFull, hv;
    int online = 0;
    double sinal = 0;
};

// The five columns, in walk order: serial, online, sv, hv, sinal.
enum ColunaOnu { kSerial, kOnline, kSv, kHv, kSinal, kColunas };

// One row per index of the serial column, in its order. Text fields are cut to the columns'
// 60 characters (HV: the last three characters of the hardware version).
std::vector<OnuColetada> MontarOnus(const std::array<ColunaWalk, kColunas>& colunas);

// The signal walked in hundredths of dBm as dBm; 0 when the text is not a number.
double SinalDbm(std::string_view texto);
// The last `n` characters (not bytes) of UTF-8 text; the whole text when it is shorter.
std::string UltimosCaracteres(std::string_view texto, size_t n);
// The first `n` characters of UTF-8 text.
std::string PrimeirosCaracteres(std::string_view texto, size_t n);

}  // namespace orvalis
