#include "coletor/saida_walk.hpp"

#include "common/texto.hpp"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <utility>

namespace orvalis {

namespace {
constexpr size_t kTamanhoTexto = 60;  // VARCHAR(60) of onus_snmp_coleta
constexpr std::uint8_t kTodasColunas = (1u << kColunas) - 1;

// Calls f(indice, valor) for each line "OID=.<oid>, Type=<type>, Value=<value>" of `saida`, the
// index being the OID's last component; a line starting with "%" (a failure the tool reported)
// sets `falhou`. CR, LF and CR LF end a line, and so does the text's end.
template <class F>
void LerLinhas(std::string_view saida, bool& falhou, F&& f) {
    constexpr std::string_view kOid = "OID=.", kTipo = ", Type=", kValor = ", Value=";
    size_t pos = 0;
    while (pos < saida.size()) {
        // the empty lines between CR and LF are skipped below
        size_t fim = saida.find_first_of("\r\n", pos);
        if (fim == std::string_view::npos) fim = saida.size();
        std::string_view linha = saida.substr(pos, fim - pos);
        pos = fim + 1;

        if (linha.starts_with('%')) falhou = true;
        if (!linha.starts_with(kOid)) continue;
        size_t tipo = linha.find(kTipo);
        if (tipo == std::string_view::npos) continue;
        size_t valor = linha.find(kValor, tipo + kTipo.size());
        if (valor == std::string_view::npos) continue;
        std::string_view oid = linha.substr(kOid.size(), tipo - kOid.size());
        std::string_view indice = oid.substr(oid.rfind('.') + 1);  // npos + 1 = 0: the whole OID
        if (!indice.empty()) f(indice, linha.substr(valor + kValor.size()));
    }
}

// The row of an index from its five values (empty where a column did not show it).
OnuColetada Onu(std::string_view indice, const std::array<std::string, kColunas>& v) {
    OnuColetada o;
    o.oid = PrimeirosCaracteres(indice, kTamanhoTexto);
    o.serial = PrimeirosCaracteres(v[kSerial], kTamanhoTexto);
    o.sv = PrimeirosCaracteres(v[kSv], kTamanhoTexto);
    o.hvFull = PrimeirosCaracteres(v[kHv], kTamanhoTexto);
    o.hv = UltimosCaracteres(v[kHv], 3);
    o.online = v[kOnline] == "1" ? 1 : 0;
    o.sinal = SinalDbm(v[kSinal]);
    return o;
}

}  // namespace

double SinalDbm(std::string_view texto) {
    while (!texto.empty() && texto.front() == ' ') texto.remove_prefix(1);
    while (!texto.empty() && texto.back() == ' ') texto.remove_suffix(1);
    double v = 0;
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    if (erro != std::errc() || fim != texto.data() + texto.size() || !std::isfinite(v)) return 0;
    return v / 100;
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
    const auto bit = std::uint8_t(1u << coluna);
    LerLinhas(texto, falhou_[coluna], [&](std::string_view indice, std::string_view valor) {
        auto [it, novo] = linhas_.try_emplace(std::string(indice));
        Linha& l = it->second;
        if (l.presentes & bit) return;  // the first line of an index wins
        l.presentes |= bit;
        l.valores[coluna] = valor;
        if (coluna == kSerial) ordemSerial_.push_back(it->first);
        if (l.presentes == kTodasColunas) {
            prontas_.push_back(Onu(it->first, l.valores));
            if (prontas_.size() == esperadas_) mudou_.notify_all();
        }
    });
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
    for (std::string_view indice : ordemSerial_) {
        const Linha& l = linhas_.find(indice)->second;
        if (l.presentes != kTodasColunas) onus.push_back(Onu(indice, l.valores));
    }
    return onus;
}

size_t MontagemOnus::IndicesSerial() {
    std::lock_guard trava(mutex_);
    return ordemSerial_.size();
}

bool MontagemOnus::Falhou(size_t coluna) {
    std::lock_guard trava(mutex_);
    return falhou_.at(coluna);
}

}  // namespace orvalis
