// 32 clients calling TL1OnuLigada against a management system that answers after 200 ms, while
// a 33rd client calls TesteSimples in a loop: TesteSimples p99 latency without and with the
// device load, and device calls per second against the ideal 32 / 0.2 s.
#include "carga_servidor.hpp"
#include "sim/tl1_sim.hpp"

using namespace orvalis;

int main() {
    sim::SimuladorTL1 tl1;
    tl1.verboLento = "LST-ONUSTATE";
    tl1.atrasoMs = 200;
    tl1.respostas["LST-ONUSTATE"] = sim::SimuladorTL1::Completo(sim::SimuladorTL1::Tabela({"ONUID", "OperState"}, {{"S", "UP"}}));

    bancada::Bancada b;
    b.Preparar();
    b.Sql("insert into servidores_anm2k (ID, NOME, HOST, TL1_PORTA, TL1_LOGIN, TL1_SENHA) values (1, 'NMS', '127.0.0.1', :p, 'tl1', :s)",
          {int(tl1.Porta()), CifrarSenha("pw")});
    b.Sql("insert into olts (ID, NOME, ID_SERVIDOR, ANM2K_OLT_IP2) values (5, 'OLT', 1, '127.0.0.41')");
    b.Sql("insert into usuarios_olts (ID, ID_USUARIO, ID_OLT) values (7, 1, 5)");
    bancada::MedirCarga(b, "TL1OnuLigada", "[\"" + b.admin + "\",7,1,1,\"S\"]", "{\"result\":[\"\",true]}", 200);
    b.Encerrar();
}
