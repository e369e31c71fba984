#pragma once
// CTrawlix: lists the SNMP variables of one device in OID order, from a first to a last OID,
// with SNMP v1, v2c or v3 (net-snmp underneath).
#include "trawlix/console_tool.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvalis {

class CTrawlix : public CConsoleTool {
public:
    CTrawlix() : CConsoleTool("Trawlix", "1.01", "trawlix", 2) {}

    enum class Versao { V1, V2c, V3 };
    enum class Autenticacao { Nenhuma, MD5, SHA };
    enum class Privacidade { Nenhuma, DES, AES128, AES192, AES256 };

protected:
    void ImprimirDescricao() override;
    void ImprimirUso() override;
    void ImprimirExemplos() override;
    void DefinirOpcoes() override;
    void DepoisDeLer() override;
    bool ChecagemExtra() override { return true; }
    bool TratarOpcao(const std::string& nome, const std::string& valor) override;
    int Rodar() override;

private:
    std::string host_;
    int porta_ = 161;
    int timeout_ = 5;
    Versao versao_ = Versao::V1;
    std::string comunidade_ = "tormel";
    std::string nomeSeguranca_;
    Autenticacao autenticacao_ = Autenticacao::Nenhuma;
    std::string senhaAutenticacao_;
    Privacidade privacidade_ = Privacidade::Nenhuma;
    std::string senhaPrivacidade_;
    std::vector<uint8_t> contextoEngineId_, engineId_;
    std::string nomeContexto_;
    std::string textoOidInicial_ = "1", textoOidFinal_ = "65535";
    std::vector<uint64_t> oidInicial_{1}, oidFinal_{65535};
    bool ipv6_ = false;
    bool csv_ = false;
};

// Dotted OID text ("1.3.6" or ".1.3.6": one leading dot is dropped) to its components.
bool LerOid(std::string texto, std::vector<uint64_t>& oid);
// A number written exactly as its own decimal text, within [minimo, maximo].
bool NumeroExato(const std::string& texto, long minimo, long maximo, long& valor);

}  // namespace orvalis
