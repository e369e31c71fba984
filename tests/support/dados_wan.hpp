#pragma once
// The table of WAN connections a client sends to configure an ONU, empty, with its columns.
#include "common/tabela.hpp"

namespace orvalis::teste {

inline Tabela TabelaDadosWan() {
    Tabela t("DadosWan");
    using enum TipoCampo;
    for (const char* c : {"MODO", "TIPO"}) t.AdicionarColuna(c, Texto, 20);
    t.AdicionarColuna("VLAN", Inteiro);
    t.AdicionarColuna("PORTAS", Texto, 60);
    t.AdicionarColuna("NAT", Booleano);
    for (const char* c : {"PPPoE_Usuario", "PPPoE_Senha", "IP", "Gateway", "Mascara", "dns1", "dns2"}) t.AdicionarColuna(c, Texto, 60);
    t.AdicionarColuna("qinq", Booleano);
    t.AdicionarColuna("svlan", Inteiro);
    return t;
}

}  // namespace orvalis::teste
