#pragma once
// The ONU operations sent through a TL1 session: each fills a fixed command template, runs it
// and reports a Boolean with a message, copying the reply's table when it lists something.
#include "common/tabela.hpp"
#include "drivers/tl1/comando.hpp"

#include <string>

namespace orvalis::tl1 {

class TTL1;

// The shape every operation shares: run a filled command, copy the table of a listing, turn
// failures into `Erro`.
class TOperacaoTL1 {
public:
    explicit TOperacaoTL1(TTL1& tl1) : FTL1(tl1) {}

protected:
    // Builds the command from its template and values (a refused value: false, nothing sent).
    bool Executar(std::string_view modelo, const std::vector<Valor>& valores, const std::string& gatilho, int timeout,
                  std::string& Erro, Tabela* destino);
    // The values of the common addressing "[SLOT]", "[PON]" and "[SERIAL]", then `mais`.
    static std::vector<Valor> Enderecar(int Slot, int Pon, const std::string& Serial, std::initializer_list<Valor> mais = {});
    TTL1& FTL1;
};

class TOnuLanTL1 : public TOperacaoTL1 {
public:
    using TOperacaoTL1::TOperacaoTL1;
    bool ListarIP(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro);
    bool Configurar(int Slot, int Pon, const std::string& Serial, const std::string& IP, const std::string& Mask,
                    const std::string& DNS1, const std::string& DNS2, const std::string& IpStart, const std::string& IpStop,
                    bool Ativado, std::string& Erro);
};

class TOnuWanTL1 : public TOperacaoTL1 {
public:
    using TOperacaoTL1::TOperacaoTL1;
    bool Listar(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro);
};

class TOnuWifiTL1 : public TOperacaoTL1 {
public:
    using TOperacaoTL1::TOperacaoTL1;
    bool Listar(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro);
    bool Configurar(int Slot, int Pon, const std::string& Serial, bool Ativado, bool Oculto, int Numero, int Canal, int Potencia,
                    const std::string& SSID, const std::string& Senha, const std::string& Modo, const std::string& Auth,
                    const std::string& Encrypt, std::string& Erro);
};

class TOnuUsuariosTL1 : public TOperacaoTL1 {
public:
    using TOperacaoTL1::TOperacaoTL1;
    bool Listar(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro);
    bool Configurar(int Slot, int Pon, const std::string& Serial, const std::string& Login, const std::string& Senha,
                    std::string& Erro);
};

class TOnuVlanTL1 : public TOperacaoTL1 {
public:
    using TOperacaoTL1::TOperacaoTL1;
    // Porta 0 lists the VLANs of every port of the ONU.
    bool Listar(int Slot, int Pon, const std::string& Serial, Tabela& Tabela, std::string& Erro, int Porta = 0);
    bool Deletar(int Slot, int Pon, const std::string& Serial, int Porta, std::string& Erro);
};

class TOnu : public TOperacaoTL1 {
public:
    explicit TOnu(TTL1& tl1) : TOperacaoTL1(tl1), Wan(tl1), Vlan(tl1), Lan(tl1), WIFI(tl1), Usuarios(tl1) {}

    bool Autorizar(int Slot, int Pon, const std::string& Serial, const std::string& Modelo, const std::string& Nome, std::string& Erro);
    bool Desautorizar(int Slot, int Pon, const std::string& Serial, std::string& Erro);
    bool Ligada(int Slot, int Pon, const std::string& Serial, std::string& Erro);
    bool NivelSinal(int Slot, int Pon, const std::string& Serial, Tabela& tblResultado, std::string& Erro);
    bool OnusNaoAutorizadas(int Slot, int Pon, Tabela& tblResultado, std::string& Erro);
    bool Reboot(int Slot, int Pon, const std::string& Serial, std::string& Erro);
    bool ResetFabrica(int Slot, int Pon, const std::string& Serial, std::string& Erro);

    TOnuWanTL1 Wan;
    TOnuVlanTL1 Vlan;
    TOnuLanTL1 Lan;
    TOnuWifiTL1 WIFI;
    TOnuUsuariosTL1 Usuarios;
};

}  // namespace orvalis::tl1
