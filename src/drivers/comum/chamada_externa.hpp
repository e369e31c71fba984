#pragma once
// What happened on the call the current thread is serving to a device or to another system's
// database: which one it reached and whether a connection failed or a wait ran out. Noted where
// it happens (the connection data read from the database, the transport, a session's wait for an
// answer) and read by whoever set the record, once the call ends, to count it by device and
// outcome. Without a record on the thread (tools, the collector, tests) the notes go nowhere.
namespace orvalis {

struct ChamadaExterna {
    const char* tipo = nullptr;  // "cli", "tl1", "roteador", "gerencia"; none: nothing was reached
    int id = 0;                  // the OLT's, router's or management server's id
    bool conexaoFalhou = false;  // a connection could not be opened
    bool tempoEsgotado = false;  // a wait for the peer's answer ran out
};

inline thread_local ChamadaExterna* chamadaExternaAtual = nullptr;

inline void NotarDestino(const char* tipo, int id) {
    if (ChamadaExterna* c = chamadaExternaAtual) c->tipo = tipo, c->id = id;
}
inline void NotarConexaoFalhou() {
    if (ChamadaExterna* c = chamadaExternaAtual) c->conexaoFalhou = true;
}
inline void NotarTempoEsgotado() {
    if (ChamadaExterna* c = chamadaExternaAtual) c->tempoEsgotado = true;
}

// Sets the record for the scope of one call (and takes it away, whatever way the call ends).
class RegistroChamadaExterna {
public:
    explicit RegistroChamadaExterna(ChamadaExterna& c) : anterior_(chamadaExternaAtual) { chamadaExternaAtual = &c; }
    ~RegistroChamadaExterna() { chamadaExternaAtual = anterior_; }
    RegistroChamadaExterna(const RegistroChamadaExterna&) = delete;
    RegistroChamadaExterna& operator=(const RegistroChamadaExterna&) = delete;

private:
    ChamadaExterna* anterior_;
};

}  // namespace orvalis
