#include "coletor/saida_walk.hpp"

#include "common/texto.hpp"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <utility>

namespace orvalis {

namespace {
constexpr size_t kTamanhoTexto = 60;  // VARCHAR(60) of onus_snmp_coleta

}  // namespace

void ColunaWalk::Acrescentar(std::string_view saida) {
    constexpr std::string_view kOid = "OID=.", kTipo = ", Type=", kValor = ", Value=";
    size_t pos = 0;
    while (pos < saida.size()) {
        // CR, LF and CR LF end a line; the empty lines between them are skipped below
        size_t fim = saida.find_first_of("\r\n", pos);
        if (fim == std::string_view::npos) fim = saida.size();
        std::string_view linha = saida.substr(pos, fim - pos);
        pos = fim + 1;

        if (linha.starts_with('%')) falhou_ = true;
        if (!linha.starts_with(kOid)) continue;
        size_t tipo = linha.find(kTipo);
        if (tipo == std::string_view::npos) continue;
        size_t valor = linha.find(kValor, tipo + kTipo.size());
        if (valor == std::string_view::npos) continue;
        std::string_view oid = linha.substr(kOid.size(), tipo - kOid.size());
        std::string_view indice = oid.substr(oid.rfind('.') + 1);  // npos + 1 = 0: the whole OID
        if (indice.empty() || valores_.find(indice) != valores_.end()) continue;
        auto novo = valores_.emplace(std::string(indice), std::string(linha.substr(valor + kValor.size()))).first;
        indices_.push_back(novo->first);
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

OnuColetada MontarOnu(std::string_view indice, const ColunasWalk& c) {
    OnuColetada o;
    o.oid = PrimeirosCaracteres(indice, kTamanhoTexto);
    o.serial = PrimeirosCaracteres(c[kSerial].Valor(indice), kTamanhoTexto);
    o.sv = PrimeirosCaracteres(c[kSv].Valor(indice), kTamanhoTexto);
    const std::string_view hv = c[kHv].Valor(indice);
    o.hvFull = PrimeirosCaracteres(hv, kTamanhoTexto);
    o.hv = UltimosCaracteres(hv, 3);
    o.online = c[kOnline].Valor(indice) == "1" ? 1 : 0;
    o.sinal = SinalDbm(c[kSinal].Valor(indice));
    return o;
}

std::vector<OnuColetada> MontarOnus(const ColunasWalk& c) {
    std::vector<OnuColetada> onus;
    onus.reserve(c[kSerial].Indices().size());
    for (std::string_view indice : c[kSerial].Indices()) onus.push_back(MontarOnu(indice, c));
    return onus;
}

namespace {
constexpr std::uint8_t kTodasColunas = (1u << kColunas) - 1;
}

void MontagemOnus::Receber(size_t coluna, std::string_view pedaco) {
    // Only complete lines are converted and read (a character or a line may be split between
    // two reads); one conversion per piece, not per line.
    std::string& pendente = pendente_[coluna];
    const size_t fim = pedaco.find_last_of("\r\n");
    if (fim == std::string_view::npos) {
        pendente.append(pedaco);
        return;
    }
    pendente.append(pedaco.substr(0, fim + 1));
    Converter(coluna);
    pendente.assign(pedaco.substr(fim + 1));
}

void MontagemOnus::Terminar(size_t coluna) {
    Converter(coluna);
    pendente_[coluna].clear();
    std::lock_guard trava(mutex_);
    ++terminadas_;
    mudou_.notify_all();
}

void MontagemOnus::Converter(size_t coluna) {
    // Called from the walk's reading thread: a failure is kept for the caller, not thrown there.
    try {
        const std::string texto = codePage_.ParaUtf8(pendente_[coluna]);
        std::lock_guard trava(mutex_);
        if (erro_.empty()) Ler(coluna, texto);
    } catch (const std::exception& e) {
        std::lock_guard trava(mutex_);
        if (erro_.empty()) erro_ = e.what();
    }
}

std::string MontagemOnus::Erro() {
    std::lock_guard trava(mutex_);
    return erro_;
}

void MontagemOnus::Ler(size_t coluna, std::string_view texto) {
    ColunaWalk& c = colunas_[coluna];
    const size_t antes = c.Indices().size();
    c.Acrescentar(texto);
    for (size_t i = antes; i < c.Indices().size(); ++i) {
        std::uint8_t& presentes = presentes_[c.Indices()[i]];
        presentes |= std::uint8_t(1u << coluna);
        if (presentes == kTodasColunas) {
            prontas_.push_back(MontarOnu(c.Indices()[i], colunas_));
            if (prontas_.size() == esperadas_) mudou_.notify_all();
        }
    }
}

std::vector<OnuColetada> MontagemOnus::Aguardar(size_t lote) {
    std::unique_lock trava(mutex_);
    esperadas_ = std::max<size_t>(lote, 1);
    mudou_.wait(trava, [&] { return prontas_.size() >= esperadas_ || terminadas_ == kColunas; });
    return std::exchange(prontas_, {});
}

std::vector<OnuColetada> MontagemOnus::Restantes() {
    std::lock_guard trava(mutex_);
    std::vector<OnuColetada> onus;
    for (std::string_view indice : colunas_[kSerial].Indices())
        if (presentes_[indice] != kTodasColunas) onus.push_back(MontarOnu(indice, colunas_));
    return onus;
}

}  // namespace orvalis
