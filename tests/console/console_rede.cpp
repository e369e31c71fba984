// The world of the console's browser test: the simulated provider network with the real server
// of an installation root (the built dist/), known collector rows, alarms and hostile texts from
// devices and databases. Prints one line "MUNDO {json}" when ready, then follows commands read
// one per line on standard input, answering each with one line "RESPOSTA <text>":
//   estado <0|1>   the first ONU of the first OLT goes offline / online on its command line
//   tl1            the TL1 commands the management system received, as a JSON array
//   alarme         one more current alarm of grade 70 on the first OLT, in the management database
// It ends (stopping everything it started) at "sair" or when standard input closes.
#include "common/banco.hpp"
#include "common/texto.hpp"
#include "rede/rede_provedor.hpp"

#include <boost/json.hpp>

#include <filesystem>
#include <iostream>
#include <string>

namespace fs = std::filesystem;
using namespace orvalis;

namespace {

// Texts that would run a script if a page put them into its markup.
const std::string kOltHostil = "OLT-02 <img src=x onerror=\"document.title='xss-olt'\"></script>";
const std::string kSsidHostil = "<img src=x onerror=\"document.title='xss-ssid'\"></script>";
const std::string kOnuHostil = "<img src=x onerror=\"document.title='xss-alarme'\"></script>";
const std::string kTipoHostil = "</script><script>document.title='xss-tipo'</script>LOS";  // within 60 characters

struct Coletada {
    const char* serial;
    int online;
    double sinal;
};

// The first OLT's collected rows: six ONUs its command line knows, two the management system
// knows (with their position there). Below -27 dBm: three ONUs; below -29: one.
const Coletada kColetadas[] = {
    {"FHTT00010001", 1, -21.50}, {"FHTT00010002", 1, -22.30}, {"FHTT00010003", 1, -27.60}, {"FHTT00010004", 0, 0},
    {"FHTT00010005", 1, -25.10}, {"FHTT00010006", 1, -19.90}, {"UNMT00000000", 1, -28.40}, {"UNMT00000002", 1, -30.05},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uso: console_rede <raiz dist>\n";
        return 2;
    }
    const fs::path dist = argv[1];
    rede::Escala escala;
    escala.olts = 2;
    escala.onusPorOlt = 4;
    escala.roteadores = 1;
    escala.onusUnm = 40;
    escala.operadores = 1;
    rede::RedeProvedor rede(escala, {dist / "bin/servidor", dist / "bin/coletor", dist / "bin/trawlix"});
    // the installation's web folder as the build installed it (console, client, Chart.js)
    fs::remove_all(rede.Raiz() / "bin/www");
    fs::copy(dist / "bin/www", rede.Raiz() / "bin/www", fs::copy_options::recursive);

    rede::OltRede& olt1 = rede.Olt(0);
    rede::OltRede& olt2 = rede.Olt(1);
    {
        auto s = rede.Banco().Obter();
        Executar(*s, "update olts set NOME = :n where ID = :i", {kOltHostil, olt2.id});
        for (const Coletada& c : kColetadas)
            Executar(*s, "insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, SV, HVFULL, HV, ONLINE, SINAL) "
                         "values (:ip, :oid, :s, 'RP2500', 'WKE2.134.331R1A', 'WKE', :o, :n)",
                     {olt1.ip, std::to_string(16777216 + 256 * int(&c - kColetadas + 1)), std::string(c.serial), c.online, c.sinal});
        Executar(*s, "insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, ONLINE, SINAL) values (:ip, '16777472', 'FHTT00020001', 1, -20.0)",
                 {olt2.ip});
        Executar(*s, "insert into snmp_coletas (IP_OLT, DATA, TOTAL_ONUS, TOTAL_ONLINES, TOTAL_OFFLINES) "
                     "values (:ip, '2026-12-14 23:50:00', 8, 7, 1)",
                 {olt1.ip});
        Executar(*s, "insert into alarmes (CODIGO_ALARME, TIPO_SERVIDOR, TIPO_ORIGINAL, TIPO_TRADUZIDO, USAR_TIPO_ORIGINAL) "
                     "values (2400, 'UNM', 'LOS', :t, 0)",
                 {kTipoHostil});
        s.Commit();
    }
    // an alarm of the first ONU, on an ONU object whose name is hostile
    auto gestao = AbrirSessao("mysql", rede.ConexaoBancoGestao("integratecfgdb"));
    Executar(*gestao, "insert into integratecfgdb.t_ontdevice values (300001, :ne, 1, 1, 1, 'FHTT00010001', :n, 501)",
             {olt1.idNe, kOnuHostil});
    Executar(*gestao, "insert into alarmdb.t_alarmlogcur values (10, :ne, 300001, 'FHTT00010001', 2400, 2, '2026-12-14 22:00:00')",
             {olt1.idNe});
    Executar(*gestao, "insert into alarmdb.t_alarmstatinfo values (10, 10)");
    // the Wi-Fi networks the management system reports for any ONU
    rede.Tl1().respostas["LST-WIFISERVICE"] = sim::SimuladorTL1::Completo(sim::SimuladorTL1::Tabela(
        {"SSIDNO", "SSID", "ENABLE", "AUTHMODE"}, {{"1", kSsidHostil, "enable", "WPA2PSK"}, {"2", "visitas", "disable", "OPEN"}}));

    rede.IniciarServidor();

    const sim::OnuSimulada& onu = olt1.cli->olt.onus.at(0);
    boost::json::object mundo{
        {"porta", rede.PortaHttp()},
        {"admin", boost::json::object{{"login", "admin"}, {"senha", rede.SenhaAdmin()}}},
        {"operador", boost::json::object{{"login", rede.Operadores().at(0).login}, {"senha", rede.Operadores().at(0).senha},
                                         {"id", rede.Operadores().at(0).id}}},
        {"olts", boost::json::array{boost::json::object{{"id", olt1.id}, {"nome", olt1.nome}},
                                    boost::json::object{{"id", olt2.id}, {"nome", kOltHostil}}}},
        {"onu", boost::json::object{{"serial", onu.serial}, {"slot", onu.slot}, {"pon", onu.pon}, {"numero", onu.onu},
                                    {"sinal", onu.sinal}, {"temperatura", onu.temperatura}, {"modelo", onu.modelo}}},
        {"hostis", boost::json::object{{"olt", kOltHostil}, {"ssid", kSsidHostil}, {"onu", kOnuHostil}, {"tipo", kTipoHostil}}},
    };
    std::cout << "MUNDO " << boost::json::serialize(mundo) << std::endl;

    int proximoAlarme = 11;
    std::string linha;
    while (std::getline(std::cin, linha)) {
        linha = std::string(Aparar(linha));
        std::string resposta = "ok";
        try {
            if (linha == "sair") break;
            if (linha == "estado 0" || linha == "estado 1") {
                olt1.cli->olt.onus.at(0).online = linha == "estado 1";
            } else if (linha == "tl1") {
                boost::json::array comandos;
                for (const std::string& c : rede.Tl1().Recebidos()) comandos.emplace_back(c);
                resposta = boost::json::serialize(comandos);
            } else if (linha == "alarme") {
                const int id = proximoAlarme++;
                // on the management system's first ONU of the OLT (UNMT00000000), not the hostile one
                Executar(*gestao, "insert into alarmdb.t_alarmlogcur values (:i, :ne, 200000, 'UNMT00000000', 2401, 0, '2026-12-14 23:00:00')",
                         {id, olt1.idNe});
                Executar(*gestao, "insert into alarmdb.t_alarmstatinfo values (:i, :i2)", {id, id});
            } else {
                resposta = "comando desconhecido: " + linha;
            }
        } catch (const std::exception& e) {
            resposta = std::string("erro: ") + e.what();
        }
        std::cout << "RESPOSTA " << resposta << std::endl;
    }
    return 0;
}
