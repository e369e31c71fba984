#pragma once
// Byte-exact reading on a transport, for protocols framed by length prefixes: bytes received
// beyond what was asked for are kept for the next read.
#include "drivers/comum/transporte.hpp"

#include <cstdint>
#include <string>

namespace orvalis {

class LeitorBytes {
public:
    using Leitura = Transporte::Leitura;
    explicit LeitorBytes(Transporte& t) : t_(t) {}

    // One byte; timeoutMs 0 = only when a byte is already there.
    Leitura LerByte(uint8_t& byte, int timeoutMs) {
        if (Leitura l = Garantir(1, timeoutMs); l != Leitura::Ok) return l;
        byte = static_cast<uint8_t>(buffer_[inicio_++]);
        return Leitura::Ok;
    }
    // Exactly n bytes, each wait bounded by timeoutMs.
    Leitura LerExato(size_t n, std::string& destino, int timeoutMs) {
        if (Leitura l = Garantir(n, timeoutMs); l != Leitura::Ok) return l;
        destino.assign(buffer_, inicio_, n);
        inicio_ += n;
        return Leitura::Ok;
    }
    void Descartar() { buffer_.clear(), inicio_ = 0; }

private:
    Leitura Garantir(size_t n, int timeoutMs) {
        if (inicio_ == buffer_.size()) Descartar();
        while (buffer_.size() - inicio_ < n)
            if (Leitura l = t_.Receber(buffer_, timeoutMs); l != Leitura::Ok) return l;
        return Leitura::Ok;
    }

    Transporte& t_;
    std::string buffer_;
    size_t inicio_ = 0;
};

}  // namespace orvalis
