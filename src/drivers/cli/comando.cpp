#include "drivers/cli/comando.hpp"

namespace orvalis::cli {

namespace {

// The reason a text cannot be typed at the OLT as part of one line, or empty.
std::string MotivoRecusa(std::string_view texto) {
    for (char ch : texto) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\r' || c == '\n') return "contém quebra de linha";
        if (c < 32 || c == 127) return "contém caractere de controle";
        if (c == '?') return "contém \"?\"";
    }
    return {};
}

}  // namespace

Valor Valor::Numero(std::string campo, long long n) { return Valor(Tipo::Numero, std::move(campo), std::to_string(n)); }
Valor Valor::Palavra(std::string campo, std::string texto) { return Valor(Tipo::Palavra, std::move(campo), std::move(texto)); }
Valor Valor::Frase(std::string campo, std::string texto) { return Valor(Tipo::Frase, std::move(campo), std::move(texto)); }

std::string Valor::Texto() const {
    if (tipo_ == Tipo::Numero) return texto_;
    ConferirTamanho(campo_, texto_);
    ConferirLinha(campo_, texto_);
    if (tipo_ == Tipo::Palavra) {
        if (texto_.empty()) throw ErroValor(campo_, "vazio");
        if (texto_.find(' ') != std::string::npos) throw ErroValor(campo_, "contém espaço");
    }
    return texto_;
}

void ConferirLinha(const std::string& campo, std::string_view linha) {
    if (auto motivo = MotivoRecusa(linha); !motivo.empty()) throw ErroValor(campo, motivo);
}

std::string MontarComando(std::string_view modelo, const std::vector<Valor>& valores) {
    std::string r;
    size_t proximo = 0;
    for (size_t i = 0; i < modelo.size(); ++i) {
        if (modelo[i] != '%') {
            r += modelo[i];
            continue;
        }
        if (i + 1 >= modelo.size()) throw std::logic_error("modelo de comando termina em \"%\": " + std::string(modelo));
        char tipo = modelo[++i];
        if (tipo == '%') {
            r += '%';
            continue;
        }
        if (tipo != 'd' && tipo != 's') throw std::logic_error("marcador desconhecido no modelo: " + std::string(modelo));
        if (proximo >= valores.size()) throw std::logic_error("faltam valores para o modelo: " + std::string(modelo));
        const Valor& v = valores[proximo++];
        if ((tipo == 'd') != (v.tipo() == Valor::Tipo::Numero))
            throw std::logic_error("valor " + v.campo() + " de tipo errado para o modelo: " + std::string(modelo));
        r += v.Texto();
    }
    if (proximo != valores.size()) throw std::logic_error("sobram valores para o modelo: " + std::string(modelo));
    return r;
}

}  // namespace orvalis::cli
