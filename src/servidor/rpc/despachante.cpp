#include "servidor/rpc/despachante.hpp"

#include "servidor/rpc/auditoria.hpp"
#include "servidor/rpc/reserva_analise.hpp"

#include "common/limites_valor.hpp"
#include "common/log.hpp"
#include "common/texto.hpp"

#include <boost/json.hpp>
#include <soci/error.h>

namespace json = boost::json;

namespace orvalis {

namespace {

constexpr const char* kErroBanco = "Erro ao acessar o banco de dados";

Resposta Erro(int status, const std::string& mensagem) { return RespostaErro(status, mensagem); }

// "dssession=<id>" among the Pragma directives.
std::string SessaoDoPragma(const std::string& pragma) {
    // The first match wins. "dssession=" is 10 characters and the size must exceed that, so a
    // directive with nothing after the sign is skipped: "no-cache, dssession=AB12" gives "AB12".
    for (const std::string& parte : Dividir(pragma, ',')) {
        std::string_view p = Aparar(parte);
        if (p.size() > 10 && IgualSemCaixa(p.substr(0, 10), "dssession=")) return std::string(p.substr(10));
    }
    return {};
}

std::string ChaveDoCabecalho(const Requisicao& req) {
    std::string a = req.Cabecalho("Authorization");
    std::string_view v = Aparar(a);
    // "Bearer " is 7 characters, matched in any case. A header with another scheme gives an empty
    // key, just as a missing one does, and ResolverChave judges it.
    if (v.size() > 7 && IgualSemCaixa(v.substr(0, 7), "Bearer ")) return std::string(Aparar(v.substr(7)));
    return {};
}

}  // namespace

// Returns one value per input parameter, in the order the method declares them; parameters of
// other directions are left out of the count. GET and DELETE take the values from the path, every
// other verb from a JSON list in the body. The access rule and the method body both index this
// list by position.
std::vector<json::value> Despachante::LerEntradas(const Metodo& m, const Requisicao& req, const RotaRpc& rota) {
    std::vector<const ParamInfo*> entradas;
    for (const auto& p : m.parametros)
        if (p.direcao == Direcao::Entrada) entradas.push_back(&p);

    std::vector<json::value> brutos;
    if (IgualSemCaixa(req.metodo, "GET") || IgualSemCaixa(req.metodo, "DELETE")) {
        // Copied because the last segment may be dropped. With one input, "/5/" gives two segments
        // and the empty one goes; with two inputs the count already fits, so the empty segment
        // stays as the second value.
        std::vector<std::string> segmentos = rota.segmentos;
        // a trailing slash after the last parameter adds no empty one
        if (segmentos.size() == entradas.size() + 1 && segmentos.back().empty()) segmentos.pop_back();
        // Stops at the shorter of the two lists, so a bad value is reported before a wrong count.
        for (size_t i = 0; i < segmentos.size() && i < entradas.size(); ++i) {
            try {
                brutos.push_back(conv::DeSegmento(segmentos[i], entradas[i]->tipo));
            } catch (const ErroChamada& e) {
                throw ErroChamada(400, "Parâmetro '" + entradas[i]->nome + "' inválido: " + e.what());
            }
        }
        if (segmentos.size() != entradas.size())
            throw ErroChamada(400, Formatar("O método %s espera %zu parâmetro(s) e recebeu %zu", m.nome.c_str(),
                                            entradas.size(), segmentos.size()));
    } else {
        if (!rota.segmentos.empty()) throw ErroChamada(400, "Parâmetros vão no corpo da requisição como uma lista JSON");
        // a method without inputs ignores whatever body comes with it
        std::string_view corpo = entradas.empty() ? std::string_view() : Aparar(req.corpo);
        if (!corpo.empty()) {
            // Constructed before the parse with the body's size and held to the end of this block,
            // so it spans both the parsing and the moving of the elements.
            ReservaAnalise reserva(bytesEmAnalise_, maxBytesEmAnalise_, corpo.size());
            json::error_code ec;
            json::value v = json::parse(corpo, ec);
            if (ec) throw ErroChamada(400, "JSON malformado: " + ec.message());
            if (!v.is_array()) throw ErroChamada(400, "O corpo deve ser uma lista JSON com os parâmetros de entrada");
            for (auto& x : v.get_array()) brutos.push_back(std::move(x));
        }
        // An empty body leaves no values here: right for a method without inputs, a 400 for the
        // others.
        if (brutos.size() != entradas.size())
            throw ErroChamada(400, Formatar("O método %s espera %zu parâmetro(s) e recebeu %zu", m.nome.c_str(),
                                            entradas.size(), brutos.size()));
    }
    // Check every type here, so the body never sees a bad value.
    for (size_t i = 0; i < brutos.size(); ++i) {
        // The inner errors do not know which parameter they concern; the catch below adds its name
        // and makes the status 400, the length error included.
        try {
            switch (entradas[i]->tipo) {
                case TipoParam::Texto:
                    if (ContarCaracteres(conv::Texto(brutos[i])) > entradas[i]->maxTexto)
                        throw ErroChamada(400, Formatar("texto longo demais (no máximo %zu caracteres)", entradas[i]->maxTexto));
                    break;
                // The one case that stores the conversion back, so the body receives the converted
                // number. The others call the converter just for the error it may raise and keep
                // the value as sent.
                case TipoParam::Inteiro: brutos[i] = conv::Inteiro(brutos[i]); break;
                case TipoParam::Booleano: conv::Booleano(brutos[i]); break;
                case TipoParam::DataHora: conv::Data(brutos[i]); break;
                case TipoParam::DataSets: conv::DataSets(brutos[i]); break;
            }
        } catch (const ErroChamada& e) {
            throw ErroChamada(400, "Parâmetro '" + entradas[i]->nome + "' inválido: " + e.what());
        }
    }
    return brutos;
}


Resposta RespostaErro(int status, const std::string& mensagem) {
    Resposta r;
    r.status = status;
    r.corpo = json::serialize(json::object{{"error", mensagem}});
    return r;
}

// For "/datasnap/rest/TMetodosFH/OltsListar/abc?x=1" this gives class TMetodosFH, method
// OltsListar and one segment, "abc". A path without the prefix or with fewer than two parts comes
// back with valida false.
RotaRpc AnalisarRota(std::string_view alvo) {
    RotaRpc r;
    alvo = alvo.substr(0, alvo.find('?'));
    constexpr std::string_view kPrefixo = "/datasnap/rest/";
    if (alvo.size() <= kPrefixo.size() || !IgualSemCaixa(alvo.substr(0, kPrefixo.size()), kPrefixo)) return r;
    // Split first and decode afterwards: a "%2F" inside a parameter then becomes a slash in its
    // value instead of cutting it in two.
    auto partes = Dividir(alvo.substr(kPrefixo.size()), '/');
    if (partes.size() < 2) return r;
    r.classe = DecodificarUrl(partes[0]);
    r.metodo = DecodificarUrl(partes[1]);
    for (size_t i = 2; i < partes.size(); ++i) r.segmentos.push_back(DecodificarUrl(partes[i]));
    r.valida = true;
    return r;
}

// Looks at the route alone, without touching session, key or parameters. A bad path or unknown
// method answers false here, and Preparar builds the actual refusal.
bool Despachante::Imediato(const Requisicao& req) const {
    RotaRpc rota = AnalisarRota(req.alvo);
    if (!rota.valida || !IgualSemCaixa(rota.classe, "TMetodosFH")) return false;
    const Metodo* m = registro_.Achar(rota.metodo);
    return m && m->imediato;
}

std::variant<Resposta, ChamadaPreparada> Despachante::Preparar(const Requisicao& req) {
    ChamadaPreparada c;
    // Obtained before anything is checked, since recusa puts the session id on every refusal, even
    // one for a malformed path.
    c.sessao = sessoes_.Obter(SessaoDoPragma(req.Cabecalho("Pragma")));
    auto recusa = [&](Resposta r) {
        r.cabecalhos.emplace_back("Pragma", "dssession=" + c.sessao.id);
        return r;
    };
    try {
        RotaRpc rota = AnalisarRota(req.alvo);
        if (!rota.valida) return recusa(Erro(400, "Chamada inválida: use /datasnap/rest/TMetodosFH/<Metodo>"));
        if (!IgualSemCaixa(rota.classe, "TMetodosFH")) return recusa(Erro(400, "Classe desconhecida: " + rota.classe));
        const Metodo* m = registro_.Achar(rota.metodo);
        if (!m) return recusa(Erro(400, "Método desconhecido: " + rota.metodo));
        c.metodo = m;
        c.entradas = LerEntradas(*m, req, rota);
        c.contexto.ip = req.ip;
        // Free methods skip this whole block, so their context keeps a default identity.
        if (m->acesso.tipo != Acesso::Tipo::Livre) {
            // A method marked temKey must have the key as its first input. LerEntradas has to run
            // before this, as it guarantees that the element exists.
            std::string chave = m->temKey ? std::string(c.entradas[0].get_string()) : ChaveDoCabecalho(req);
            c.contexto.identidade = container_.ResolverChave(chave);
            if (!c.contexto.identidade.Valida()) return recusa(Erro(401, "Chave de acesso inválida!"));
            const Identidade& id = c.contexto.identidade;
            // Evaluated left to right: a rule runs only for a non-administrator on a method of
            // type Regra. Any remaining access type is refused to everyone but administrators.
            bool permitido = id.administrador || m->acesso.tipo == Acesso::Tipo::Autenticado ||
                             (m->acesso.tipo == Acesso::Tipo::Regra &&
                              m->acesso.regra(container_, id, Entradas(m->parametros, c.entradas)));
            if (!permitido) return recusa(Erro(403, "Acesso negado!"));
        }
        // Moving is harmless at this point: the session receives a pointer to the context only
        // later, in Executar.
        return std::move(c);
    } catch (const ErroChamada& e) {
        return recusa(Erro(e.status, e.what()));
    } catch (const soci::soci_error& e) {
        // The method is still null if the error came before the lookup, hence the "despacho"
        // label.
        SalvarLog(std::string("Erro [") + (c.metodo ? c.metodo->nome : std::string("despacho")) + "]: " + e.get_error_message());
        return recusa(Erro(500, kErroBanco));
    } catch (const std::exception& e) {
        return recusa(Erro(500, e.what()));
    }
}

Resposta Despachante::Executar(ChamadaPreparada& c) {
    // The lambda bounds the lock's scope: trava is released when it returns, before the audit
    // below.
    Resposta r = [&]() -> Resposta {
        std::lock_guard trava(c.sessao.estado->Trava());
        c.sessao.estado->DefinirChamada(&c.contexto);
        // Declared after trava and therefore destroyed first: the pointer to c.contexto is cleared
        // while the lock is still held, on the exception paths too. Otherwise the session would
        // keep a pointer into a call that has ended.
        struct Limpar {
            EstadoSessao& m;
            ~Limpar() { m.DefinirChamada(nullptr); }
        } limpar{*c.sessao.estado};
        try {
            Resposta ok;
            ok.corpo = json::serialize(json::object{{"result", c.metodo->executar(*c.sessao.estado, c.entradas)}});
            return ok;
        } catch (const ErroChamada& e) {
            return Erro(e.status, e.what());
        } catch (const ValorRecusado& e) {
            return Erro(400, e.what());
        } catch (const soci::soci_error& e) {
            // The database's texts quote the bound values: the client gets a fixed text, the
            // log the message (cut and escaped by the log writer).
            SalvarLog("Erro [" + c.metodo->nome + "]: " + e.get_error_message());
            return Erro(500, kErroBanco);
        } catch (const std::exception& e) {
            return Erro(500, e.what());
        }
    }();
    // The audit row, once the outcome is known and the session is free again.
    if (c.metodo->auditoria) AuditarChamada(container_, c, r);
    r.cabecalhos.emplace_back("Pragma", "dssession=" + c.sessao.id);
    return r;
}

Resposta Despachante::Atender(const Requisicao& req) {
    auto preparada = Preparar(req);
    if (auto* recusa = std::get_if<Resposta>(&preparada)) return std::move(*recusa);
    return Executar(std::get<ChamadaPreparada>(preparada));
}

}  // namespace orvalis
