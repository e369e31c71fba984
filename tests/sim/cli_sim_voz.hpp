#pragma once
// The voice (NGN) side of the simulated OLT: NGN users, uplink interfaces, per-ONU DHCP and PPPoE
// voice uplinks, POTS port services and call tests, with the commands of each firmware family in
// the directories that family keeps them, and the saved configuration printed the way the OLT
// prints it (abbreviated keywords between section markers).
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace orvalis::sim {

class VozOLT {
public:
    struct Usuario {
        int indice = 0;
        std::string servico = "voz";
        int vid = 100;
        std::optional<int> svlan;                   // QinQ on
        std::string modo = "static";                // ip_mode
        std::string ip, mascara, gateway;           // dotted mask
        std::string pppoeUsuario, pppoeSenha, dhcpValor, dominio;
        int portaProtocolo = 5060;
        std::string telefone, sipNome, sipLogin, sipSenha;  // the SIP port of the user
    };
    struct Porta {
        int telefone = 0, vid = 0, ganhoEntrada = 0, ganhoSaida = 0;
        std::string codec = "g711a", fax = "t38", silencio = "disable", eco = "enable", dtmf = "rfc2833",
                    controleFax = "t38";
        bool ativa = false;
        std::string chamada;  // the call test running on the port: "", "in" or "out"
    };
    using Onu = std::tuple<int, int, int>;          // slot, PON, ONU
    using Pots = std::tuple<int, int, int, int>;   // slot, PON, ONU, port
    struct UplinkPPPoE {
        std::string estado = "no set", nome, senha;
    };

    // The answer to `linha` typed in directory `dir` ("onu\ngn", "ngn", …) of an OLT of that
    // firmware ("VR3.0", "VR3.2", "V104R000" or "" for none known); nothing when it is no voice
    // command of that directory.
    std::optional<std::string> Responder(const std::string& linha, const std::string& dir, const std::string& firmware);

    // Fixtures and inspection for tests.
    void Esvaziar();  // an OLT with no voice configuration
    void Cadastrar(Usuario u);
    std::vector<Usuario> Usuarios();
    void ConfigurarPorta(Pots p, Porta porta);
    std::optional<Porta> PortaDe(Pots p);
    void DefinirDHCP(Onu o, bool ativo);
    void DefinirPPPoE(Onu o, UplinkPPPoE u);

private:
    std::string Configuracao(bool rp1000);  // "show ngn_settings user"
    std::mutex mutex_;
    std::map<int, Usuario> usuarios_;
    std::map<Pots, Porta> portas_;
    std::map<Onu, bool> dhcp_;
    std::map<Onu, UplinkPPPoE> pppoe_;
};

}  // namespace orvalis::sim
