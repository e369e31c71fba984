/*
 * Turns text and tables into the strings a callback frame carries and reads the replies that come
 * back. TextoHex and TabelaJSON each encode content as one string, which MensagemCallback can take
 * as valor. In the other direction LerRespostaCliente splits a reply into its frame number and its
 * answer's JSON text. The functions share no state.
 */
#include "servidor/callback/mensagem.hpp"

#include <boost/json.hpp>

namespace orvalis {

std::string TextoHex(std::string_view texto, const CodePage& codePage) {
    static constexpr char kDigitos[] = "0123456789ABCDEF";
    const std::string bytes = codePage.DeUtf8(texto);
    std::string r;
    r.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        // Byte 0x6A gives index 6, then 10: "6A". As unsigned char, a byte above 0x7F cannot
        // become a negative index.
        r += kDigitos[b >> 4];
        r += kDigitos[b & 0xF];
    }
    return r;
}

std::string TabelaJSON(const Tabela& t) {
    boost::json::array linhas;
    linhas.reserve(t.Linhas());
    const auto& colunas = t.Colunas();
    for (const auto& linha : t.Dados()) {
        boost::json::object o;
        for (size_t i = 0; i < colunas.size(); ++i) {
            // Cells match columns by position, so a row needs at least as many cells as there are
            // columns.
            const Valor& v = linha[i];
            switch (colunas[i].tipo) {
                case TipoCampo::Inteiro:
                    o[colunas[i].nome] = std::holds_alternative<int32_t>(v) ? std::get<int32_t>(v) : 0;
                    break;
                case TipoCampo::Booleano:
                    o[colunas[i].nome] = std::holds_alternative<bool>(v) && std::get<bool>(v);
                    break;
                default:
                    o[colunas[i].nome] = ValorComoTexto(v);
            }
        }
        linhas.push_back(std::move(o));
    }
    return boost::json::serialize(linhas);
}

boost::json::object MensagemCallback(std::string_view modulo, std::string_view sessao, std::string_view objeto, bool resultado,
                                     std::string valor) {
    boost::json::object o;
    o["modulo"] = modulo;
    o["sessao"] = sessao;
    o["objeto"] = objeto;
    o["resultado"] = resultado ? "True" : "False";
    o["valor"] = std::move(valor);
    return o;
}

// A case-sensitive substring test, so the quotes serialize leaves around a JSON string do not
// matter.
bool PedeCancelar(std::string_view resposta) { return resposta.find("cancelar") != std::string_view::npos; }

std::optional<RespostaCliente> LerRespostaCliente(std::string_view payload) {
    boost::json::error_code erro;
    boost::json::value v = boost::json::parse(payload, erro);
    if (erro || !v.is_object()) return std::nullopt;
    const auto& o = v.get_object();
    auto seq = o.if_contains("seq");
    auto resposta = o.if_contains("resposta");
    // A seq of 7 passes, 7.0 or "7" does not; resposta need only be present, so null counts.
    if (!seq || !seq->is_int64() || !resposta) return std::nullopt;
    return RespostaCliente{seq->get_int64(), boost::json::serialize(*resposta)};
}

}  // namespace orvalis
