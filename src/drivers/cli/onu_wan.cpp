/*
 * Lists, deletes and rebuilds an ONU's WAN connections with OLT commands. Each connection has two
 * parts, a configuration and a binding to ports, which are sent separately and take effect through
 * apply steps whose wording depends on the firmware. Deletion judges itself by a new listing
 * instead of by the command results. Configuration first deletes what is there, then sends the two
 * commands for each usable row, and applies everything at the end with pauses between stages.
 */
#include "drivers/cli/onu_wan.hpp"

#include "common/texto.hpp"
#include "drivers/cli/cli.hpp"
#include "drivers/cli/comandos.hpp"
#include "drivers/cli/onu_wan_lista.hpp"
#include "drivers/cli/operacao.hpp"

#include <algorithm>
#include <thread>

namespace orvalis::cli {

namespace {

constexpr int kTimeoutConfigura = 5000, kTimeoutDeleta = 10000;
// The values are the same for both firmware families; the directory and the word before the PON
// number change.
constexpr auto kListaWan = RP1000AParte({kDiretorioServicos, "show onu_service slot %d link %d onu %d"},
                                        {kDiretorioServicosRP1000, "show onu_service slot %d pon %d onu %d"}, 3000);

// Serves `Deleta` twice: before, to see whether there is anything to delete, and after, to confirm
// that the id is gone.
bool TemId(const Tabela& t, int id) {
    for (size_t r = 0; r < t.Linhas(); ++r)
        if (t.Inteiro(r, "id") == id) return true;
    return false;
}

// Lower case for ASCII and for the accented capitals of Latin-1 written in UTF-8, so that
// "IP ESTÁTICO" reads as "ip estático".
std::string MinusculasTexto(std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'A' && c <= 'Z') {
            s[i] = char(c + 32);
        } else if (c == 0xC3 && i + 1 < s.size()) {
            // These letters take two bytes, 0xC3 and a second one; the length test covers a text
            // that ends after the first.
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            // Capitals lie 0x20 below their small letters: "Á" is C3 81 and becomes C3 A1, "á".
            // 0x97 is the multiplication sign, which has no small form.
            if (d >= 0x80 && d <= 0x9E && d != 0x97) s[i + 1] = char(d + 0x20);
            // Steps over the second byte, which is part of the same character.
            ++i;
        }
    }
    return s;
}

// A request row read by column name; a column the table lacks reads as empty, 0 or false.
class LinhaPedido {
public:
    LinhaPedido(const Tabela& t, size_t r) : t_(t), r_(r) {}
    std::string Texto(std::string_view c) const { return t_.IndiceColuna(c) ? t_.Texto(r_, c) : std::string(); }
    long long Inteiro(std::string_view c) const { return t_.IndiceColuna(c) ? t_.Inteiro(r_, c) : 0; }
    bool Booleano(std::string_view c) const { return t_.IndiceColuna(c) && t_.Booleano(r_, c); }

private:
    // Borrowed, so the request table must outlive this reader.
    const Tabela& t_;
    size_t r_;
};

// The bound ports as the OLT names them: LAN1-LAN2-SSID1 becomes "fe1 fe2 ssid1", 3 entries.
std::pair<std::string, int> ListaPortas(std::string portas) {
    portas = Substituir(Substituir(Substituir(portas, "LAN", "fe"), "SSID", "ssid"), "-", " ");
    // Entries are one more than the blanks between them: "fe1 fe2 ssid1" has two blanks and gives
    // 3. An empty text is handled apart, since it would otherwise count as 1.
    int n = portas.empty() ? 0 : int(std::count(portas.begin(), portas.end(), ' ')) + 1;
    return {portas, n};
}

}  // namespace

// `Pausa` is a public member, so the wait can be changed for each object.
void TOnuWan::Pausar() const { std::this_thread::sleep_for(Pausa); }

bool TOnuWan::Listar(int slot, int pon, int onu, Tabela& tabela) {
    return cli::Listar(FCLI, kListaWan, {Numero("Slot", slot), Numero("Pon", pon), Numero("Onu", onu)}, kFormaWan, tabela,
                       [](const LinhasSaida& linhas, Tabela& t) {
                           // The heading tells an ONU without connections, which succeeds with an
                           // empty table, from an answer that is no listing. `Deleta` relies on
                           // this difference.
                           if (!Contem(TextoSaida(linhas), "WAN CONFIG")) return false;
                           LerListaWan(linhas, t);
                           return true;
                       });
}

// Commands are sent without looking at their results; the listing taken at the end decides.
// Nothing to delete, whether no connections at all or no such id, counts as success and sends
// nothing.
bool TOnuWan::Deleta(int slot, int pon, int onu, int indice) {
    struct Passos {
        const char *bind, *cfg, *aplica1, *aplica2;  // the first two take the index as a fourth value
    };
    // The binding is removed before the configuration on both firmwares, but the closing steps
    // differ: "clear" then the wancfg apply on RP1000, the wancfg apply then the wanbind apply
    // elsewhere.
    const Passos p = RP1000() ? Passos{"set wanbind slot %d %d %d index %d entries 0", "no wancfg slot %d %d %d index %d", "clear",
                                       "apply wancfg slot %d %d %d"}
                              : Passos{"delete wanbind slot %d %d %d index %d", "delete wancfg slot %d %d %d index %d",
                                       "apply wancfg slot %d %d %d", "apply wanbind slot %d %d %d"};
    auto comIndice = [&](int id) {
        auto v = Endereco(slot, pon, onu);
        v.push_back(Numero("Index", id));
        return v;
    };
    // "clear" takes no values; the apply steps take the ONU address
    auto aplicar = [&](const char* modelo) {
        // The comparison is made on the text through `string_view`; comparing the two pointers
        // would not be reliable.
        Executar(modelo, std::string_view(modelo) == "clear" ? std::vector<Valor>{} : Endereco(slot, pon, onu), kTimeoutDeleta);
    };

    Tabela atual;
    // an ONU that cannot be listed is not known to be clean
    if (!Listar(slot, pon, onu, atual)) return false;
    if (atual.Vazia()) return true;
    if (indice == 0) {
        // `r` is unsigned, so the test comes before the decrement: with two rows the body sees 1,
        // then 0. The listing is ordered by "id", which makes this highest id first.
        for (size_t r = atual.Linhas(); r-- > 0;) {
            int id = int(atual.Inteiro(r, "id"));
            Executar(p.bind, comIndice(id), kTimeoutDeleta);
            Executar(p.cfg, comIndice(id), kTimeoutDeleta);
            Pausar();
            // The first closing step follows every single deletion, the second runs once after the
            // loop.
            aplicar(p.aplica1);
        }
        Pausar();
        aplicar(p.aplica2);
        Tabela depois;
        // Both parts matter: a failed listing also leaves `depois` without proof that the
        // connections are gone.
        return Listar(slot, pon, onu, depois) && depois.Vazia();
    }
    if (!TemId(atual, indice)) return true;
    Executar(p.bind, comIndice(indice), kTimeoutDeleta);
    Executar(p.cfg, comIndice(indice), kTimeoutDeleta);
    aplicar(p.aplica1);
    aplicar(p.aplica2);
    Tabela depois;
    return Listar(slot, pon, onu, depois) && !TemId(depois, indice);
}

// A bad row is logged and skipped while the others go on, so `LogErros` can hold several entries.
// Only a failed wancfg apply ends the work early.
bool TOnuWan::ConfiguraWAN(int slot, int pon, int onu, const Tabela& pedido, std::string& LogErros) {
    LogErros.clear();
    // Index 0 removes every connection, since the rows below are numbered from 1 and would meet
    // the old ones.
    Deleta(slot, pon, onu, 0);

    bool algumaConfig = false, algumBind = false, todasEnviadas = true;
    const int linhas = int(pedido.Linhas());
    for (int n = 1; n <= linhas; ++n) {
        LinhaPedido l(pedido, size_t(n - 1));
        // Lower case lets "Router" or "IP ESTÁTICO" match the literals below.
        const std::string modo = MinusculasTexto(l.Texto("MODO")), tipo = MinusculasTexto(l.Texto("TIPO"));
        const bool qinq = l.Booleano("qinq");
        // This piece brings its own %d, so "svlan" must be pushed exactly when `qinq` is set and
        // at the matching place: after the VLAN for bridge, after NAT for router.
        const std::string trechoQinq = qinq ? " qinq enable 33024 %d null" : "";

        std::vector<Valor> valores = Endereco(slot, pon, onu);
        valores.push_back(Numero("Index", n));
        valores.push_back(Numero("VLAN", l.Inteiro("VLAN")));
        std::string modelo, motivo;
        // Position of the PPPoE password in `valores`, handed to `Montar`; -1 when the row has
        // none.
        int segredo = -1;
        if (modo == "bridge") {
            modelo = "set wancfg slot %d %d %d index %d mode internet type bridge %d 0 nat disable qos disable" + trechoQinq +
                     " dsp null";
            if (qinq) valores.push_back(Numero("svlan", l.Inteiro("svlan")));
        } else if (modo == "router") {
            modelo = "set wancfg sl %d %d %d ind %d mode internet type route %d 0 nat %s qos disable" + trechoQinq + " dsp ";
            valores.push_back(Palavra("NAT", l.Booleano("NAT") ? "enable" : "disable"));
            if (qinq) valores.push_back(Numero("svlan", l.Inteiro("svlan")));
            if (tipo == "dhcp") {
                modelo += "dhcp";
            } else if (tipo == "pppoe") {
                modelo += "pppoe proxy disable %s %s null auto";
                valores.push_back(Palavra("PPPoE_Usuario", l.Texto("PPPoE_Usuario")));
                // Taken just before the password is pushed, so it is that value's index: slot,
                // PON, ONU, index, VLAN, NAT and user fill 0 to 6, giving 7, or 8 when "svlan" is
                // among them.
                segredo = int(valores.size());
                valores.push_back(Palavra("PPPoE_Senha", l.Texto("PPPoE_Senha")));
            } else if (tipo == "ip estático") {
                modelo += "static ip %s mask %s gate %s master %s slave %s";
                // The order follows the template: address, mask, gateway, then dns1 as master and
                // dns2 as slave.
                for (const char* c : {"IP", "Mascara", "Gateway", "dns1", "dns2"}) valores.push_back(Palavra(c, l.Texto(c)));
            } else {
                motivo = "TIPO deve ser dhcp, pppoe ou ip estático";
            }
        } else {
            motivo = "MODO deve ser bridge ou router";
        }

        Comando config, bind;
        if (motivo.empty()) {
            try {
                // Both commands are built before either is sent, so a refused port list also holds
                // back the configuration of its row.
                config = Montar(modelo, valores, segredo);
                auto [portas, quantas] = ListaPortas(l.Texto("PORTAS"));
                auto v = Endereco(slot, pon, onu);
                v.push_back(Numero("Index", n));
                v.push_back(Numero("PORTAS", quantas));
                // The list contains blanks, so it goes in as a `Frase` where the single-word
                // values use `Palavra`.
                v.push_back(Frase("PORTAS", portas));
                bind = Montar("set wanbind slot %d %d %d index %d entries %d %s", std::move(v));
            } catch (const ErroValor& e) {
                motivo = e.what();
            }
        }
        if (!motivo.empty()) {
            // a row that cannot be built sends nothing, not even its binding
            LogErros += Formatar("Erro na linha %d: ", n) + motivo;
            todasEnviadas = false;
            continue;
        }
        // The two commands are independent: the binding is sent even when the configuration
        // failed, and each failure gets its own log entry.
        if (Executar(config, kTimeoutConfigura))
            algumaConfig = true;
        else
            LogErros += Formatar("Erro ao configurar Wancfg: %d", n);
        if (Executar(bind, kTimeoutConfigura))
            algumBind = true;
        else
            LogErros += Formatar("Erro ao configurar Wanbind: %d", n);
    }

    Pausar();
    // Without this step the binding is not applied either: the method returns at once.
    if (!Executar("apply wancfg slot %d %d %d", Endereco(slot, pon, onu), kTimeoutConfigura)) {
        LogErros += Formatar("Erro ao aplicar Wancfg: %d", linhas);
        return false;
    }
    Pausar();
    // RP1000 has "clear" in place of a separate apply for the bindings.
    bool aplicouBind = RP1000() ? Executar("clear", {}, kTimeoutConfigura)
                                : Executar("apply wanbind slot %d %d %d", Endereco(slot, pon, onu), kTimeoutConfigura);
    if (!aplicouBind) LogErros += Formatar("Erro ao aplicar Wanbind: %d", linhas);
    // One success of each kind is enough. With two rows where only the second binding is refused,
    // the result is true and `LogErros` is not empty. A `pedido` without rows gives false, as both
    // flags stay unset.
    return algumaConfig && algumBind && aplicouBind && todasEnviadas;
}

}  // namespace orvalis::cli
