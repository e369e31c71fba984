#pragma once
// TMetodosFH: the published class. One instance per client session; its public methods are the
// whole client interface, each published once in the method registry.
#include "common/datasets.hpp"
#include "common/log.hpp"
#include "servidor/rpc/container.hpp"
#include "servidor/rpc/identidade.hpp"

#include <mutex>
#include <string>

namespace orvalis {

class Registro;

// What the dispatcher knows of the call being served.
struct ContextoChamada {
    std::string ip;
    Identidade identidade;
};

class TMetodosFH {
public:
    explicit TMetodosFH(TServerContainer1& container) : container_(container) {}

    // Calls of one session run one at a time on the session's instance.
    std::mutex& Trava() { return trava_; }
    void DefinirChamada(const ContextoChamada* chamada) { chamada_ = chamada; }

    // Sessions, login and access (the frame's own methods).
    bool Login(const std::string& Login, const std::string& Senha, std::string& Erro, std::string& Retorno,
               std::string& Nome, int& ID);
    bool UserIsAdmin(const std::string& Key, int idUsuario, std::string& Erro);
    std::string GetSenhaInformix(const std::string& Key, int ID);
    std::string GeraSenha(const std::string& Key, const std::string& Senha);
    bool PermissoesVerifica(const std::string& Key, int idOLT, const std::string& Menu);
    std::string GetSenhaTL1(const std::string& Key, int ID);
    std::string GetSenhaUNM(const std::string& Key, int ID);
    int getUsuarioOltID(const std::string& Key, int idServidorAnm2k, int idOLT);
    int getUsuarioOltIdByAPI(const std::string& Key, const std::string& ApiKey);

    // Inventory
    std::string TesteSimples();

    // Internal helpers, not published.
    int getIdUsuarioByKey(const std::string& Key);
    int getIdOltByID(int ID);

private:
    PoolBanco& Banco() { return container_.BancoSistema(); }
    const ContextoChamada& Chamada() const;
    std::string LerSenhaServidor(const char* metodo, const char* coluna, int ID);

    TServerContainer1& container_;
    const ContextoChamada* chamada_ = nullptr;
    std::mutex trava_;
};

// Method groups add their methods to the registry.
void PublicarMetodosAcesso(Registro& r);
void PublicarMetodosInventario(Registro& r);

// Runs a method body under the house rule for failures: an error raised while working is
// logged as "Erro [metodo]: " + its message, `erro` (when given) gets the method's fixed
// message, and the method answers `falha`.
template <class R, class Corpo>
R Protegido(const char* metodo, std::string* erro, const std::string& mensagem, R falha, Corpo&& corpo) {
    try {
        return corpo();
    } catch (const std::exception& e) {
        if (erro) *erro = mensagem;
        SalvarLog(std::string("Erro [") + metodo + "]: " + e.what());
        return falha;
    }
}

}  // namespace orvalis
