#include "rede/cliente_rpc.hpp"

#include <chrono>

namespace orvalis::rede {

// The reference points into corpo, so the answer must outlive it.
const boost::json::array& RespostaRpc::Resultado() const {
    static const boost::json::array vazio;
    if (status != 200 || !corpo.is_object()) return vazio;
    const auto* r = corpo.as_object().if_contains("result");
    return r && r->is_array() ? r->as_array() : vazio;
}

RespostaRpc ClienteRpc::Chamar(const std::string& metodo, const boost::json::array& parametros) {
    RespostaRpc r;
    const double enviadaEm = diario_.Agora();
    // Read before sending: a restart during the call must not change how its silence is judged.
    const bool noArAoEnviar = estado_.noAr.load();
    const auto inicio = std::chrono::steady_clock::now();
    teste::RespostaHttp http;
    // A keep-alive connection the server closed while idle fails before any answer: a client
    // sends once more on a new connection, as HTTP clients do. A new connection is not retried.
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        const bool nova = !conexao_;
        if (nova) {
            conexao_ = std::make_unique<teste::ConexaoHttp>(porta_, esperaS_);
            usos_ = 0;
            if (!conexao_->Conectada()) {
                conexao_.reset();
                break;
            }
        }
        std::map<std::string, std::string> cab;
        if (!sessao_.empty()) cab["Pragma"] = "dssession=" + sessao_;
        http = conexao_->Pedir("POST", "/datasnap/rest/TMetodosFH/" + metodo, boost::json::serialize(parametros), cab);
        if (http.status != 0) {
            ++usos_;
            if (http.Cabecalho("connection") == "close") conexao_.reset();
            break;
        }
        // Dropping it makes the second pass open a new connection, so a call is sent twice at
        // most.
        conexao_.reset();
        if (nova || usos_ == 0) break;
    }
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
    r.status = http.status;
    // The prefix is 10 characters long; an answer without it keeps the session already held.
    if (const std::string p = http.Cabecalho("pragma"); p.rfind("dssession=", 0) == 0) sessao_ = p.substr(10);
    boost::json::error_code ec;
    // With ec a body that is not JSON leaves corpo null instead of throwing, and Resultado() is
    // then empty.
    if (!http.corpo.empty()) r.corpo = boost::json::parse(http.corpo, ec);

    std::string desfecho;
    if (r.status == 0) {
        // sent while the server was meant to answer, and it never did: dropped without an answer
        const bool paradaDepois = estado_.paradoEm.load() >= enviadaEm;
        // Sent at 41.7 s with a stop begun at 42.0 s, the call counts as cut by the stop, still a
        // violation; paradoEm starts at -1, so without a stop this never matches.
        desfecho = !noArAoEnviar ? "servidor fora do ar" : paradaDepois ? "cortada pela parada" : "sem resposta";
        if (noArAoEnviar)
            diario_.Violou("toda chamada é respondida",
                           metodo + " enviada em " + std::to_string(enviadaEm) + " s ficou sem resposta" +
                               (paradaDepois ? " (o servidor parou com ela em curso)" : ""));
    } else if (r.status == 200) {
        desfecho = "ok";
    } else if (r.status == 503 || r.status == 429) {
        // Tested before the 5xx branch, or 503 would be recorded as a violation.
        desfecho = "ocupado (" + std::to_string(r.status) + ")";
    } else if (r.status >= 500) {
        desfecho = "erro " + std::to_string(r.status);
        diario_.Violou("sem 5xx além de 503", metodo + " respondeu " + std::to_string(r.status) + ": " + http.corpo.substr(0, 200));
    } else {
        desfecho = "recusada (" + std::to_string(r.status) + ")";
    }
    diario_.Registrar({enviadaEm, metodo, r.ms, r.status, desfecho});
    return r;
}

}  // namespace orvalis::rede
