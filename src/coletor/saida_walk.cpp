#include "coletor/saida_walk.hpp"

#include <charconv>
#include <cmath>

namespace orvalis {

namespace {
constexpr size_t kTamanhoTexto = 60;  // VARCHAR(60) of onus_snmp_coleta

bool Continuacao(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

ColunaWalk::ColunaWalk(std::string_view saida) {
    constexpr std::string_view kOid = "OID=.", kTipo = ", Type=", kValor = ", Value=";
    size_t pos = 0;
    while (pos < saida.size()) {
        size_t fim = saida.find_first_of("\r\n", pos);
        if (fim == std::string_view::npos) fim = saida.size();
        std::string_view linha = saida.substr(pos, fim - pos);
        pos = fim + 1;
        if (fim < saida.size() && saida[fim] == '\r' && pos < saida.size() && saida[pos] == '\n') ++pos;

        if (linha.starts_with('%')) falhou_ = true;
        if (!linha.starts_with(kOid)) continue;
        size_t tipo = linha.find(kTipo);
        if (tipo == std::string_view::npos) continue;
        size_t valor = linha.find(kValor, tipo + kTipo.size());
        if (valor == std::string_view::npos) continue;
        std::string_view oid = linha.substr(kOid.size(), tipo - kOid.size());
        std::string_view indice = oid.substr(oid.rfind('.') + 1);  // npos + 1 = 0: the whole OID
        if (indice.empty()) continue;
        if (valores_.try_emplace(indice, linha.substr(valor + kValor.size())).second) indices_.push_back(indice);
    }
}

std::string_view ColunaWalk::Valor(std::string_view indice) const {
    auto it = valores_.find(indice);
    return it == valores_.end() ? std::string_view() : it->second;
}

double SinalDbm(std::string_view texto) {
    while (!texto.empty() && texto.front() == ' ') texto.remove_prefix(1);
    while (!texto.empty() && texto.back() == ' ') texto.remove_suffix(1);
    double v = 0;
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    if (erro != std::errc() || fim != texto.data() + texto.size() || !std::isfinite(v)) return 0;
    return v / 100;
}

std::string UltimosCaracteres(std::string_view texto, size_t n) {
    size_t inicio = texto.size();
    for (size_t contados = 0; inicio > 0 && contados < n; ++contados) {
        do --inicio;
        while (inicio > 0 && Continuacao(static_cast<unsigned char>(texto[inicio])));
    }
    return std::string(texto.substr(inicio));
}

std::string PrimeirosCaracteres(std::string_view texto, size_t n) {
    size_t fim = 0;
    for (size_t contados = 0; fim < texto.size() && contados < n; ++contados) {
        ++fim;
        while (fim < texto.size() && Continuacao(static_cast<unsigned char>(texto[fim]))) ++fim;
    }
    return std::string(texto.substr(0, fim));
}

std::vector<OnuColetada> MontarOnus(const std::array<ColunaWalk, kColunas>& c) {
    std::vector<OnuColetada> onus;
    onus.reserve(c[kSerial].Indices().size());
    for (std::string_view indice : c[kSerial].Indices()) {
        OnuColetada o;
        o.oid = PrimeirosCaracteres(indice, kTamanhoTexto);
        o.serial = PrimeirosCaracteres(c[kSerial].Valor(indice), kTamanhoTexto);
        o.sv = PrimeirosCaracteres(c[kSv].Valor(indice), kTamanhoTexto);
        const std::string_view hv = c[kHv].Valor(indice);
        o.hvFull = PrimeirosCaracteres(hv, kTamanhoTexto);
        o.hv = UltimosCaracteres(hv, 3);
        o.online = c[kOnline].Valor(indice) == "1" ? 1 : 0;
        o.sinal = SinalDbm(c[kSinal].Valor(indice));
        onus.push_back(std::move(o));
    }
    return onus;
}

}  // namespace orvalis
