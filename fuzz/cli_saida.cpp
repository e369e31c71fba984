// The readers of OLT command-line output on the lines an OLT sends: every report parser of the
// driver, each on the same lines (as a wrong or cut answer would reach any of them). A block cut
// short may raise SaidaIncompleta, which each operation turns into its error, and a voice report
// holding a key that names no column of its table raises the table's "field not found" error,
// which reaches the caller; nothing else may escape.
#include "apoio.hpp"
#include "drivers/cli/funcoes.hpp"
#include "drivers/cli/leitura.hpp"
#include "drivers/cli/onu_vlan_lista.hpp"
#include "drivers/cli/onu_wan_lista.hpp"
#include "drivers/cli/saida_olt.hpp"
#include "drivers/cli/saida_onu.hpp"
#include "drivers/cli/saida_onu_acesso.hpp"
#include "drivers/cli/saida_onu_lan.hpp"
#include "drivers/cli/saida_onu_usuarios.hpp"
#include "drivers/cli/saida_onu_wifi.hpp"
#include "drivers/cli/saida_vlan.hpp"
#include "drivers/cli/voip_parsers.hpp"

using namespace orvalis;
using namespace orvalis::cli;

namespace {

// A table of the parser's own shape, as the operation prepares it before reading.
Tabela Nova(const FormaTabela& forma) {
    Tabela t("Retorno");
    Preparar(t, forma);
    return t;
}

// Each parser call gets its own guard, so a cut block in one does not keep the later ones from
// running. Any other exception passes through and ends the run as a finding.
template <class F>
void Proteger(F&& f) {
    try {
        f();
    } catch (const SaidaIncompleta&) {
    }
}

// The voice readers of one object per block: a key the table has no column for is reported to the
// caller (by Tabela::PosicaoColuna); any other out_of_range is a finding.
template <class F>
void ProtegerVoz(F&& f) {
    try {
        Proteger(f);
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()).rfind("Campo '", 0) != 0) throw;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider fdp(dados, tamanho);
    const int slot = fdp.ConsumeIntegralInRange<int>(0, 20), pon = fdp.ConsumeIntegralInRange<int>(0, 20);
    const TVersao versao = static_cast<TVersao>(fdp.ConsumeIntegralInRange<int>(0, 3));
    const std::string texto = fdp.ConsumeRemainingBytesAsString();
    // the session splits at CR, LF or CR LF
    LinhasSaida linhas;
    size_t i = 0;
    while (i <= texto.size()) {
        size_t fim = texto.find_first_of("\r\n", i);
        if (fim == std::string::npos) fim = texto.size();
        linhas.push_back(texto.substr(i, fim - i));
        i = fim + (fim + 1 < texto.size() && texto[fim] == '\r' && texto[fim + 1] == '\n' ? 2 : 1);
    }

    Proteger([&] {
        Tabela t = Nova(kFormaPlacas);
        LerPlacas(linhas, t);
    });
    Proteger([&] {
        Tabela t = Nova(kFormaSinalPortaPon);
        LerSinalPortaPon(linhas, slot, pon, t);
    });
    Proteger([&] {
        Tabela t = Nova(kFormaVersoesOnu);
        LerVersoesOnu(linhas, slot, pon, t);
    });
    Proteger([&] {
        Tabela t = Nova(kFormaListaOnus);
        LerListaOnus(linhas, slot, pon, t);
    });
    Proteger([&] { LerOnusTotal(linhas); });
    Proteger([&] { LerDistancia(linhas); });
    Proteger([&] { LerLastOnOff(linhas); });
    Proteger([&] { LerLigada(linhas); });
    Proteger([&] {
        Tabela t = Nova(kFormaNivelSinal);
        LerNivelSinal(linhas, t);
    });
    Proteger([&] { LerOnuCadastrada(linhas); });
    Proteger([&] {
        Tabela t = Nova(kFormaAcessoRemoto);
        LerAcessoRemoto(ReescreverAcessoRemoto(linhas), t);
    });
    Proteger([&] {
        Tabela t = Nova(kFormaPortas);
        LerPortas(linhas, t);
    });
    Proteger([&] {
        Tabela t = Nova(kFormaLanIP);
        LerLanIP(linhas, versao, t);
    });
    Proteger([&] {
        Tabela t = Nova(kFormaUsuarios);
        LerUsuarios(linhas, versao, t);
    });
    Proteger([&] {
        Tabela t = Nova(kFormaWifi);
        LerWifi(linhas, t);
    });
    Proteger([&] {
        Tabela t = Nova(kFormaServiceVlan);
        LerServiceVlans(linhas, versao, t);
    });
    Proteger([&] {
        Tabela t = Nova(kFormaVlanPorta);
        LerListaVlan(linhas, t);
    });
    Proteger([&] {
        Tabela t = Nova(kFormaWan);
        LerListaWan(linhas, t);
    });
    for (const SecaoNGN* s : {&kSecaoUsuariosNGN, &kSecaoUplinkDHCP, &kSecaoUplinkPPPoE}) {
        Proteger([&] { TemSecao(linhas, *s); });
        Proteger([&] { PecasDaSecao(linhas, *s, true); });
        Proteger([&] { PecasDaSecao(linhas, *s, false); });
    }
    ProtegerVoz([&] {
        Tabela t = Nova(kFormaUsuariosNGN);
        LerUsuariosNGN(linhas, t);
    });
    ProtegerVoz([&] {
        Tabela t = Nova(kFormaUplinkDHCP);
        LerUplinksDHCP(linhas, t);
    });
    ProtegerVoz([&] {
        Tabela t = Nova(kFormaUplinkPPPoE);
        LerUplinksPPPoE(linhas, t);
    });
    ProtegerVoz([&] {
        Tabela t = Nova(kFormaInterfacesNGN);
        LerInterfacesNGN(linhas, t);
    });
    ProtegerVoz([&] {
        Tabela t = Nova(kFormaUsuarioNGN);
        LerUsuarioNGN(linhas, t);
    });
    ProtegerVoz([&] {
        Tabela t = Nova(kFormaPortasVoz);
        LerPortasVoz(linhas, t);
    });
    Proteger([&] { RelatorioChamada(linhas); });
    for (const std::string& l : linhas) {
        (void)ChaveValor(l);
        (void)InteiroOLT(l);
        (void)RealOLT(l);
        (void)DataHoraOLT(l);
        (void)CopiarCaracteres(l, slot - 2, pon);
    }
    LinhasSaida filtradas = linhas;
    FiltrarSecao(filtradas, "!ngn user config");
    return 0;
}
