// The router channels: ping, traceroute and a subscriber's live traffic, streamed one reply at
// a time until the router ends the command, the client asks to stop, or the router goes quiet.
#include "common/banco.hpp"
#include "common/log.hpp"
#include "common/texto.hpp"
#include "dominio/conexoes.hpp"
#include "drivers/routeros/mikrotik_api.hpp"
#include "servidor/methods/callback/canal_cliente.hpp"

#include <functional>

namespace orvalis {

using namespace routeros;

namespace {

constexpr int kPollsOciosos = 100;  // about five seconds of a silent router
// Deliveries failed in a row after which nobody is taken to listen any more: a stream without
// an end of its own (live traffic) would otherwise hold its channel thread for good.
constexpr int kFalhasEntrega = 3;

// Reads one attribute of a reply. Attribute words are named with a leading "=", so "host" is
// looked up as "=host".
std::string Palavra(const TRosApiSentence& s, const std::string& nome) { return TRosApiClient::GetWordValueByName(s, "=" + nome, false); }
bool TemPalavra(const TRosApiSentence& s, const std::string& nome) {
    // Starts at 1 because word 0 is the reply type, such as "!re". An empty sentence skips the
    // loop and has no word.
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i].Name == "=" + nome) return true;
    return false;
}
void DefinirInteiro(Tabela& t, size_t l, const char* coluna, const std::string& texto) {
    long long v;
    // Text that does not parse as a number leaves the cell unset instead of storing a misleading
    // 0.
    if (ParaInteiro(texto, v)) t.Definir(l, coluna, int32_t(v));
}

void LinhaPing(Tabela& t, const TRosApiSentence& s) {
    size_t l = t.Adicionar();
    DefinirInteiro(t, l, "seq", Palavra(s, "sent"));
    t.Definir(l, "host", Palavra(s, "host"));
    t.Definir(l, "min", Palavra(s, "min-rtt"));
    t.Definir(l, "avg", Palavra(s, "avg-rtt"));
    t.Definir(l, "max", Palavra(s, "max-rtt"));
    DefinirInteiro(t, l, "PKT_enviados", Palavra(s, "sent"));
    DefinirInteiro(t, l, "PKT_recebidos", Palavra(s, "received"));
    DefinirInteiro(t, l, "PKT_tamanho", Palavra(s, "size"));
    DefinirInteiro(t, l, "TTL", Palavra(s, "ttl"));
    std::string tempo;
    // Keeps the digits and puts the unit back afterwards, so "12" and "12ms" both come out as
    // "12ms".
    for (char ch : Palavra(s, "time"))
        if (ch >= '0' && ch <= '9') tempo += ch;
    t.Definir(l, "Tempo", tempo + "ms");
    t.Definir(l, "Status", Palavra(s, "status"));
}

void LinhaTraceroute(Tabela& t, const TRosApiSentence& s) {
    size_t l = t.Adicionar();
    // each column on its own: a word the reply lacks leaves only its column empty
    auto copiar = [&](const char* coluna, const char* palavra, const char* sufixo) {
        // The test comes before the suffix is added: without it a reply with no "avg" would put a
        // bare "ms" in the column.
        if (TemPalavra(s, palavra)) t.Definir(l, coluna, Palavra(s, palavra) + sufixo);
    };
    copiar("Host", "address", "");
    copiar("Status", "status", "");
    copiar("Section", ".section", "");
    copiar("Loss", "loss", "");
    copiar("Sent", "sent", "");
    copiar("Avg", "avg", "ms");
    copiar("Best", "best", "ms");
    copiar("Worst", "worst", "");
    copiar("Last", "last", "ms");
}

// What differs between the router channels; CanalRoteador runs the same loop for all of them.
struct Roteiro {
    const char* prefixoConexao;  // log prefix of connection and command failures
    const char* prefixoExcecao;  // log prefix of errors raised
    // Starts the command and hands back its reply stream. Returning false or leaving the pointer
    // null both count as failure.
    std::function<bool(TMikrotikAPI&, std::unique_ptr<TRosApiResult>&)> comando;
    const char* objetoDados;
    // One data reply as the data message's content.
    std::function<std::string(const TRosApiSentence&)> conteudo;
};

void CanalRoteador(const CanalCliente& canal, int idMikrotik, const Roteiro& r) {
    try {
        TMikrotikAPI api;
        std::string erro;
        if (!ConectaMikrotik(canal.container.BancoSistema(), CodePage(canal.container.Config().codePage), idMikrotik, api, erro)) {
            SalvarLog(r.prefixoConexao + erro);
            return;
        }
        std::unique_ptr<TRosApiResult> resultado;
        if (!r.comando(api, resultado) || !resultado) {
            SalvarLog(r.prefixoConexao + api.LastError());
            return;
        }
        std::string resposta, estado;
        int ociosos = 0, falhas = 0;
        while (!PedeCancelar(resposta) && falhas < kFalhasEntrega && canal.Ativo()) {
            if (!resultado->GetOne(false)) {
                if (++ociosos >= kPollsOciosos) {
                    estado = "timeout";
                    break;
                }
                canal.Dormir(50);
                continue;
            }
            ociosos = 0;
            if (resultado->Trap()) {
                estado = "trap";
                break;
            }
            if (resultado->Done()) {
                estado = "done";
                break;
            }
            for (const TRosApiSentence& s : resultado->Sentences) {
                if (PedeCancelar(resposta)) break;
                if (s.empty() || s[0].Name != "!re") continue;
                auto entrega = canal.Enviar(r.objetoDados, true, r.conteudo(s));
                resposta = entrega.resposta;
                falhas = entrega.entregue ? 0 : falhas + 1;
            }
            canal.Dormir(100);
        }
        if ((falhas >= kFalhasEntrega || !canal.Ativo()) && estado.empty() && !PedeCancelar(resposta)) {
            // the listener is gone, the channel's access ended or the server stops: the router
            // stops too, and no message follows
            resultado->Cancel();
            return;
        }
        if (PedeCancelar(resposta)) {
            resultado->Cancel();
            canal.Enviar("cancelado", false);
        }
        if (estado == "trap") canal.Enviar("trap", false, api.API->LastError());
        if (estado == "done") canal.Enviar("done", true);
        canal.Enviar("fim", true);
    } catch (const std::exception& e) {
        SalvarLog(r.prefixoExcecao + MensagemSemValores(e));
    }
}

}  // namespace

Tabela TabelaPing() {
    Tabela t("tblPing");
    t.AdicionarColuna("seq", TipoCampo::Inteiro);
    t.AdicionarColuna("host", TipoCampo::Texto, 15);
    t.AdicionarColuna("min", TipoCampo::Texto, 10);
    t.AdicionarColuna("avg", TipoCampo::Texto, 10);
    t.AdicionarColuna("max", TipoCampo::Texto, 10);
    for (const char* c : {"PKT_enviados", "PKT_recebidos", "PKT_perdidos", "PKT_tamanho", "TTL"}) t.AdicionarColuna(c, TipoCampo::Inteiro);
    t.AdicionarColuna("Tempo", TipoCampo::Texto, 10);
    t.AdicionarColuna("Status", TipoCampo::Texto, 100);
    return t;
}

Tabela TabelaTraceroute() {
    Tabela t("tblTraceroute");
    // The first entry is spelled as a pair to fix the element type, which the braced entries after
    // it then follow. Every column is text, so values can carry their unit, as in "12ms".
    for (auto [nome, tamanho] : {std::pair{"Host", 65}, {"Status", 60}, {"Section", 3}, {"Hop", 3}, {"Loss", 10}, {"Sent", 10},
                                 {"Avg", 10}, {"Best", 10}, {"Worst", 10}, {"Last", 10}})
        t.AdicionarColuna(nome, TipoCampo::Texto, tamanho);
    return t;
}

void CallBackMKPing(const CanalCliente& canal, const PedidoPing& p) {
    CanalRoteador(canal, p.idMikrotik,
                  {"Erro [CallBackMKPing]: ", "Erro [CallBackMKPing]: ",
                   [&](TMikrotikAPI& api, std::unique_ptr<TRosApiResult>& r) {
                       return api.Ping(r, p.Host, p.Count, p.Size, p.Timeout, p.TTL, p.DSCP);
                   },
                   "ping", [](const TRosApiSentence& s) {
                       // A fresh table for each reply: a message carries one row, not the rows so
                       // far.
                       Tabela t = TabelaPing();
                       LinhaPing(t, s);
                       return TabelaJSON(t);
                   }});
}

void CallBackMKTraceroute(const CanalCliente& canal, const PedidoTraceroute& p) {
    CanalRoteador(canal, p.idMikrotik,
                  {"Erro [CallBackMKtracroute]: ", "Erro [CallBackMKTraceroute]: ",
                   [&](TMikrotikAPI& api, std::unique_ptr<TRosApiResult>& r) {
                       return api.Traceroute(r, p.Host, p.Count, 0, 0, p.UseDNS, 0);
                   },
                   "trace", [](const TRosApiSentence& s) {
                       Tabela t = TabelaTraceroute();
                       LinhaTraceroute(t, s);
                       return TabelaJSON(t);
                   }});
}

// Its content is no table but two rates joined as "tx|rx", for example "1500000|320000".
void CallBackTrafegoPPPoE(const CanalCliente& canal, int idMikrotik, const std::string& Login) {
    CanalRoteador(canal, idMikrotik,
                  {"Erro [CallBackTrafegoPPPoE]: ", "Erro [CallBackTrafegoPPPoE]: ",
                   [&](TMikrotikAPI& api, std::unique_ptr<TRosApiResult>& r) { return api.TrafegoPPPoE(r, Login); }, "traf",
                   [](const TRosApiSentence& s) { return Palavra(s, "tx-bits-per-second") + "|" + Palavra(s, "rx-bits-per-second"); }});
}

}  // namespace orvalis
