#include "drivers/cli/telnet.hpp"

namespace orvalis::cli {

namespace {
constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
}

void ClienteTelnet::Conectar(const std::string& host, int porta, int timeoutSegundos) {
    estado_ = Estado::Normal;
    std::string erro;
    if (!socket_.Conectar(host, std::to_string(porta), timeoutSegundos * 1000, erro)) throw ErroTelnet(erro);
}

void ClienteTelnet::Desconectar() { socket_.Fechar(); }

void ClienteTelnet::Enviar(const std::string& texto) {
    std::string bytes;
    for (char c : codePage_.DeUtf8(texto)) {
        bytes += c;
        if (static_cast<unsigned char>(c) == IAC) bytes += c;  // a literal 255 is doubled
    }
    if (!socket_.Enviar(bytes)) throw ErroTelnet("Erro ao enviar: " + socket_.UltimoErro());
}

ClienteTelnet::Recebido ClienteTelnet::Receber(std::string& texto, int timeoutMs) {
    std::string bytes;
    switch (socket_.LerDisponivel(bytes, timeoutMs)) {
        case SocketTcp::Leitura::Ok: Decodificar(bytes, texto); return Recebido::Texto;
        case SocketTcp::Leitura::TempoEsgotado: return Recebido::Nada;
        default: socket_.Fechar(); return Recebido::Fechado;
    }
}

void ClienteTelnet::Decodificar(const std::string& bytes, std::string& texto) {
    std::string dados, resposta;
    for (char ch : bytes) {
        unsigned char b = static_cast<unsigned char>(ch);
        switch (estado_) {
            case Estado::Normal:
                if (b == IAC) estado_ = Estado::Iac;
                else dados += ch;
                break;
            case Estado::Iac:
                if (b == IAC) dados += ch, estado_ = Estado::Normal;
                else if (b >= WILL && b <= DONT) comando_ = b, estado_ = Estado::Opcao;
                else if (b == SB) estado_ = Estado::Sub;
                else estado_ = Estado::Normal;  // NOP, GA and the like
                break;
            case Estado::Opcao:
                // every option is refused: WONT to a DO, DONT to a WILL
                if (comando_ == DO) resposta += {char(IAC), char(WONT), ch};
                else if (comando_ == WILL) resposta += {char(IAC), char(DONT), ch};
                estado_ = Estado::Normal;
                break;
            case Estado::Sub:
                if (b == IAC) estado_ = Estado::SubIac;
                break;
            case Estado::SubIac: estado_ = b == SE ? Estado::Normal : Estado::Sub; break;
        }
    }
    if (!resposta.empty()) socket_.Enviar(resposta);
    texto += codePage_.ParaUtf8(dados);
}

}  // namespace orvalis::cli
