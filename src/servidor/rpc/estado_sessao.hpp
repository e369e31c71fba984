#pragma once
// What the frame knows of a client session's state: the lock that serialises its calls and the
// call being served. The state itself (what the method groups keep between calls) is a class
// of the methods, derived from this one; the frame creates it through a factory.
#include "dominio/identidade.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orvalis {

// What the dispatcher knows of the call being served.
struct ContextoChamada {
    std::string ip;
    Identidade identidade;
};

class EstadoSessao {
public:
    virtual ~EstadoSessao() = default;

    // Calls of one session run one at a time on the session's state.
    std::mutex& Trava() { return trava_; }
    void DefinirChamada(const ContextoChamada* chamada) { chamada_ = chamada; }
    // The call being served (an empty one outside a call).
    const ContextoChamada& Chamada() const {
        static const ContextoChamada vazio;
        return chamada_ ? *chamada_ : vazio;
    }

private:
    const ContextoChamada* chamada_ = nullptr;
    std::mutex trava_;
};

// Makes the state of a new client session.
using FabricaSessao = std::function<std::shared_ptr<EstadoSessao>()>;

}  // namespace orvalis
