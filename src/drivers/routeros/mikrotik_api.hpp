#pragma once
// TMikrotikAPI: one MikroTik router as the system sees it: subscribers' sessions, their
// disconnection and speed, ping, traceroute and live traffic, identity and version.
#include "common/tabela.hpp"
#include "drivers/routeros/ros_api.hpp"

#include <memory>
#include <string>

namespace orvalis::routeros {

struct TDadosConexao {
    std::string Host;
    int Porta = 8728;
    std::string Login;
    std::string Senha;
    std::string Nome;
    std::string Identity;
};

enum dcTipo { dcPPPoE = 0, dcHotspot = 1, dcDHCP = 2 };

class TMikrotikAPI {
public:
    TMikrotikAPI() : API(std::make_unique<TRosApiClient>()) {}

    bool Conectar();
    std::string TestaMikrotik(const std::string& Host, const std::string& Login, const std::string& Senha, int Porta);
    bool DesconectaCliente(dcTipo ATipoConexao, const std::string& ALogin);
    // Fills `Tabela` with the tblMkConectados layout; records and re-raises errors.
    bool ListaClientesConectados(bool PPPoE, bool DHCP, int idMikrotik, const std::string& NomeMikrotik, Tabela& tabela,
                                 std::string& erro);
    bool AlteraVelocidade(const std::string& ALogin, const std::string& Velocidade);
    std::string getVersao();
    std::string getIdentify();
    bool Ping(std::unique_ptr<TRosApiResult>& RetornoAPI, const std::string& Host, int Count, int Tamanho, int TimeOut, int TTL,
              int DSCP);
    bool Traceroute(std::unique_ptr<TRosApiResult>& RetornoAPI, const std::string& Host, int Count, int Tamanho, int MaxHop,
                    bool UseDns, int Timeout);
    bool TrafegoPPPoE(std::unique_ptr<TRosApiResult>& RetornoAPI, const std::string& Login);

    bool Conectado() const { return FConectado; }
    const std::string& LastError() const { return FLastErro; }

    std::unique_ptr<TRosApiClient> API;
    TDadosConexao DadosConexao;

private:
    bool Desconecta(const std::string& comandoLista, const std::string& comandoRemover, const std::string& proplist,
                    const std::string& filtro);
    bool FConectado = false;
    std::string FLastErro;
};

// The empty table of connected subscribers, as ListaClientesConectados fills it.
Tabela TabelaMkConectados();
// RouterOS duration text ("1w1d2h") as "08d 02:00:00" (mode 0) or seconds (mode 1).
std::string FormataUptime(const std::string& texto, int modo);
// A byte count as "1.5KB", "1MB", …
std::string FormataBytes(const std::string& texto);
double Arredonda2(double x);
// "=name=value"; the name alone without a value.
std::string AdicionaParametro(const std::string& nome, const std::string& valor = "");

}  // namespace orvalis::routeros
