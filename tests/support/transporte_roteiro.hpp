#pragma once
// A transport without sockets for session unit tests: the peer's side is a script of what each
// receive gives (a piece of bytes, a silence, the close), and a hook may add to the script when
// the session sends, as a device answering commands would. Everything sent is recorded.
#include "drivers/comum/transporte.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orvalis::teste {

class TransporteRoteiro : public Transporte {
public:
    struct Passo {
        enum class Tipo { Dados, Silencio, Fecha } tipo;
        std::string bytes;
    };

    // What the peer does next, in order.
    TransporteRoteiro& Dados(std::string bytes) { return Mais({Passo::Tipo::Dados, std::move(bytes)}); }
    TransporteRoteiro& Silencio() { return Mais({Passo::Tipo::Silencio, {}}); }
    TransporteRoteiro& Fecha() { return Mais({Passo::Tipo::Fecha, {}}); }
    // Called with each piece the session sends, after it is recorded.
    std::function<void(TransporteRoteiro&, const std::string&)> aoEnviar;

    std::string erroConexao;               // when set, connecting fails with this text
    std::vector<std::string> enviados;     // every piece sent, in order
    int conexoes = 0;

    bool Conectar(const Destino&, std::string& erro) override {
        if (!erroConexao.empty()) return erro = erroConexao, false;
        ++conexoes;
        conectado_ = true;
        erro.clear();
        return true;
    }
    bool Enviar(std::string_view dados) override {
        if (!conectado_) return erro_ = "Not connected", false;
        enviados.emplace_back(dados);
        if (aoEnviar) aoEnviar(*this, enviados.back());
        return true;
    }
    Leitura Receber(std::string& destino, int timeoutMs) override {
        if (!conectado_) return Leitura::Fechado;
        if (passos_.empty() || passos_.front().tipo == Passo::Tipo::Silencio) {
            if (!passos_.empty()) passos_.pop_front();
            // nothing arrives: the wait runs (briefly) as a socket's would
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 2)));
            return Leitura::TempoEsgotado;
        }
        Passo p = std::move(passos_.front());
        passos_.pop_front();
        if (p.tipo == Passo::Tipo::Fecha) {
            conectado_ = false;
            return Leitura::Fechado;
        }
        destino += p.bytes;
        return Leitura::Ok;
    }
    void Fechar() override { conectado_ = false; }
    bool Conectado() const override { return conectado_; }
    const std::string& UltimoErro() const override { return erro_; }

private:
    TransporteRoteiro& Mais(Passo p) {
        passos_.push_back(std::move(p));
        return *this;
    }
    std::deque<Passo> passos_;
    bool conectado_ = false;
    std::string erro_;
};

}  // namespace orvalis::teste
