#include "drivers/cli/onu_vlan_lista.hpp"

#include "common/texto.hpp"

namespace orvalis::cli {

namespace {

struct Campo {
    const char* coluna;
    size_t inicio, fim;  // character positions, counted from 1, both included
    int32_t padrao;      // when the piece is not a number
};

constexpr Campo kCampos[] = {
    {"NO", 1, 4, 0},           {"SL", 6, 7, 0},           {"LI", 9, 10, 0},          {"ONU", 12, 14, 0},
    {"PORT", 16, 19, 0},       {"ID", 21, 22, 0},         {"VLAN_ID", 35, 38, 0},    {"VLAN_COS", 40, 43, -1},
    {"VLAN_TPID", 45, 49, -1}, {"TRANSLATE_TVID", 51, 55, -1}, {"TRANSLATE_COS", 56, 60, -1},
    {"TRANSLATE_TPID", 61, 65, -1}, {"QINQ_SVID", 67, 71, -1}, {"QINQ_COS", 72, 76, -1}, {"QINQ_TPID", 77, 81, -1},
};

// Characters inicio..fim of the line (fewer when it ends sooner), untrimmed.
std::string Trecho(const std::string& linha, size_t inicio, size_t fim) {
    return inicio > linha.size() ? std::string() : linha.substr(inicio - 1, fim - inicio + 1);
}

int32_t LerNumero(const std::string& linha, const Campo& c) {
    long long v = 0;
    auto texto = Aparar(Trecho(linha, c.inicio, c.fim));
    return ParaInteiro(texto, v) && v >= INT32_MIN && v <= INT32_MAX ? int32_t(v) : c.padrao;
}

}  // namespace

void DefinirColunasVlan(Tabela& t) {
    using enum TipoCampo;
    for (const char* c : {"NO", "SL", "LI", "ONU", "PORT", "ID"}) t.AdicionarColuna(c, Inteiro);
    t.AdicionarColuna("VLAN_TYPE", Texto, 45);
    t.AdicionarColuna("VLAN_MODE", Texto, 45);
    for (const char* c : {"VLAN_ID", "VLAN_COS", "VLAN_TPID", "TRANSLATE_TVID", "TRANSLATE_COS", "TRANSLATE_TPID", "QINQ_SVID",
                          "QINQ_COS", "QINQ_TPID"})
        t.AdicionarColuna(c, Inteiro);
}

void LerListaVlan(const std::vector<std::string>& linhas, Tabela& tabela) {
    bool cabecalho = false;
    for (const auto& l : linhas) {
        if (Aparar(l).empty()) continue;
        if (!cabecalho) {
            cabecalho = Contem(l, "SL/LI/ONU");
            continue;
        }
        if (!Contem(l, "SL/LI/ONU") && Contem(l, "#")) break;  // the prompt
        size_t r = tabela.Adicionar();
        for (const Campo& c : kCampos) tabela.Definir(r, c.coluna, LerNumero(l, c));
        tabela.Definir(r, "VLAN_TYPE", std::string(Trecho(l, 24, 28) == "unica" ? "unicast" : "multicast"));
        tabela.Definir(r, "VLAN_MODE", std::string(Trecho(l, 30, 32) == "tag" ? "tag" : "transparent"));
    }
    tabela.Ordenar("NO");
}

}  // namespace orvalis::cli
