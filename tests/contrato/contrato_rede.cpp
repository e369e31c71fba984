// The world of the contract test: the simulated provider network (four OLTs, one of each
// firmware family, the TL1 management system, a RouterOS router, the UNM2000 database on
// MariaDB) around the real server of an installation root. Prints one line "MUNDO {json}" when
// ready, then follows commands read one per line on standard input, answering each with one line
// "RESPOSTA <text>":
//   cli <i>            every line OLT i's command line received, as a JSON array
//   tl1                every command the TL1 system received, as a JSON array
//   ros                every sentence the router received (words joined by spaces), as a JSON array
//   sql <select>       the rows of a query on the system database, as JSON (the wire's table form)
//   gestao <sql>       a statement run on the management database (alarmdb / integratecfgdb)
//   sistema <sql>      a statement run (and committed) on the system database
//   olt <i> <modo>     OLT i answers normal, mudo (accepts, never answers) or fecha (closes mid-reply);
//                      tl1modo <modo> and rosmodo <modo> the same for the TL1 system and the router
//   tl1resp <VERBO> <texto>   the TL1 reply to a verb ("-" for the default one), \r\n escaped
//   gestaobanco <0|1>  the management database silent (paused) or answering again
//   sistemabanco <0|1> the system database shut down by the engine (every attachment broken or
//                      refused) or online again
//   tl1silencio <0|1>  the TL1 system answers its LOGINs but no other command (1), or all again
//   climudo <i> <linha>        OLT i gives no answer to that command line ("-": answers all again)
//   cliresp <i> <linha>\t<saída>   OLT i prints that output (\r\n escaped) for that command line;
//                      with no output, the OLT's own again (both set between calls, while the OLT
//                      is idle)
// It ends (stopping everything it started) at "sair" or when standard input closes.
#include "common/banco.hpp"
#include "common/json.hpp"
#include "common/texto.hpp"
#include "rede/rede_provedor.hpp"

#include <boost/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace orvalis;
using sim::SimuladorTL1;

namespace {

rede::Comportamento Modo(const std::string& m) {
    if (m == "mudo") return rede::Comportamento::Mudo;
    if (m == "fecha") return rede::Comportamento::FechaNoMeio;
    return rede::Comportamento::Normal;
}

std::string Desescapar(const std::string& t) {
    std::string r;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\\' && i + 1 < t.size() && (t[i + 1] == 'r' || t[i + 1] == 'n')) r += t[++i] == 'r' ? '\r' : '\n';
        else r += t[i];
    }
    return r;
}

// The management system's replies to the TL1 listings: one known row each, so an answer names
// the command that produced it.
void RespostasTl1(SimuladorTL1& tl1) {
    auto tabela = [](std::vector<std::string> colunas, std::vector<std::string> linha) {
        return SimuladorTL1::Completo(SimuladorTL1::Tabela(colunas, {linha}));
    };
    tl1.respostas["LST-USERDHCPSERVER"] = tabela({"LANIP", "LANMASK", "ENABLE"}, {"127.168.7.1", "255.255.255.0", "enable"});
    tl1.respostas["LST-WEBADMINISTRATOR"] = tabela({"WEBUSERNAME", "WEBPASSWORD"}, {"suporte7", "w3b7"});
    tl1.respostas["LST-WIFISERVICE"] = tabela({"SSIDNO", "SSID", "ENABLE", "AUTHMODE"}, {"1", "casa-7", "enable", "WPA2PSK"});
    tl1.respostas["LST-ONUWANSERVICECFG"] = tabela({"SVCNAME", "VLANID"}, {"INTERNET_R_VID_707", "707"});
    tl1.respostas["LST-UNREGONU"] =
        tabela({"SLOTNO", "PONNO", "MAC", "LOID", "PWD", "ONUTYPE"}, {"1", "3", "FHTT99990001", "", "", "HG6145F"});
    tl1.respostas["LST-ONUSTATE"] = tabela({"ONUID", "AdminState", "OperState"}, {"FHTT00010001", "enable", "UP"});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uso: contrato_rede <raiz dist>\n";
        return 2;
    }
    const fs::path dist = argv[1];
    rede::Escala escala;
    escala.olts = 4;  // VR3.2, VR3.0, V104R000 and one that names no version
    escala.onusPorOlt = 4;
    escala.roteadores = 1;
    escala.onusUnm = 40;
    escala.operadores = 1;
    rede::RedeProvedor rede(escala, {dist / "bin/servidor", dist / "bin/coletor", dist / "bin/trawlix"});
    fs::remove_all(rede.Raiz() / "bin/www");
    fs::copy(dist / "bin/www", rede.Raiz() / "bin/www", fs::copy_options::recursive);
    RespostasTl1(rede.Tl1());

    auto gestao = AbrirSessao("mysql", rede.ConexaoBancoGestao("integratecfgdb"));
    // one current alarm of the first OLT's first management-system ONU, with its dictionary row
    const rede::OltRede& olt1 = rede.Olt(0);
    Executar(*gestao, "insert into alarmdb.t_alarmlogcur values (10, :ne, 200000, 'UNMT00000000', 2400, 2, '2026-12-14 22:00:00')",
             {olt1.idNe});
    Executar(*gestao, "insert into alarmdb.t_alarmstatinfo values (10, 10)");
    {
        auto s = rede.Banco().Obter();
        Executar(*s, "insert into alarmes (CODIGO_ALARME, TIPO_SERVIDOR, TIPO_ORIGINAL, TIPO_TRADUZIDO, USAR_TIPO_ORIGINAL) "
                     "values (2400, 'UNM', 'LOS', 'Sem sinal', 0)");
        Executar(*s, "insert into onus_snmp_coleta (IP_OLT, OID, SERIAL, SV, HVFULL, HV, ONLINE, SINAL) "
                     "values (:ip, '16777472', 'FHTT00010001', 'RP2500', 'WKE2.134.331R1A', 'WKE', 1, -21.5)",
                 {olt1.ip});
        Executar(*s, "insert into snmp_coletas (IP_OLT, DATA, TOTAL_ONUS, TOTAL_ONLINES, TOTAL_OFFLINES) "
                     "values (:ip, '2026-12-14 23:50:00', 1, 1, 0)",
                 {olt1.ip});
        s.Commit();
    }

    // a maintenance login: its key lives in the server's memory, so calls made with it reach the
    // methods while the system database is down (a session key would need the database to resolve)
    const std::string senhaManutencao = "manut-" + std::to_string(std::random_device()()) + std::to_string(std::random_device()());
    std::ofstream(rede.Raiz() / "configs/parametros.ini", std::ios::app) << "[seguranca]\nsenha_manutencao=" << senhaManutencao << "\n";
    rede.IniciarServidor();

    json::array olts;
    for (size_t i = 0; i < rede.NumeroOlts(); ++i) {
        rede::OltRede& o = rede.Olt(i);
        json::array onus;
        for (const auto& c : o.cli->olt.onus)
            onus.push_back(json::object{{"slot", c.slot}, {"pon", c.pon}, {"numero", c.onu}, {"serial", c.serial}, {"sinal", c.sinal},
                                        {"temperatura", c.temperatura}, {"modelo", c.modelo}, {"rtt", c.rtt}, {"online", c.online}});
        olts.push_back(json::object{{"id", o.id}, {"ne", o.idNe}, {"nome", o.nome}, {"ip", o.ip}, {"firmware", o.firmware},
                                    {"porta_telnet", rede.PortaTelnet()}, {"usuario", o.cli->usuario}, {"senha", o.cli->senha},
                                    {"enable", o.cli->enable}, {"onus", std::move(onus)}});
    }
    const rede::RoteadorRede& rb = rede.Roteadores().at(0);
    json::object mundo{
        {"porta", rede.PortaHttp()},
        {"raiz", rede.Raiz().string()},
        {"admin", json::object{{"login", "admin"}, {"senha", rede.SenhaAdmin()}}},
        {"manutencao", json::object{{"login", "dunpil"}, {"senha", senhaManutencao}}},
        {"operador", json::object{{"login", rede.Operadores().at(0).login}, {"senha", rede.Operadores().at(0).senha},
                                  {"id", rede.Operadores().at(0).id}}},
        {"olts", std::move(olts)},
        {"roteador", json::object{{"id", rb.id}, {"nome", rb.nome}, {"ip", rb.ip}, {"porta", rb.api->Porta()}, {"senha", rb.ros->senha}}},
        {"tl1", json::object{{"usuario", rede.Tl1().usuario}, {"senha", rede.Tl1().senha}}},
        {"unm", json::object{{"id", rede.IdServidorGestao()}, {"onus_olt1", rede.OnusUnmDaOlt(olt1.idNe)}}},
    };
    std::cout << "MUNDO " << json::serialize(mundo) << std::endl;

    std::string linha;
    while (std::getline(std::cin, linha)) {
        linha = std::string(Aparar(linha));
        std::string resposta = "ok";
        try {
            std::istringstream in(linha);
            std::string verbo;
            in >> verbo;
            std::string resto;
            std::getline(in, resto);
            resto = std::string(Aparar(resto));
            if (verbo == "sair") break;
            if (verbo == "cli") {
                json::array a;
                for (const std::string& l : rede.Olt(std::stoul(resto)).cli->Linhas()) a.emplace_back(l);
                resposta = json::serialize(a);
            } else if (verbo == "tl1") {
                json::array a;
                for (const std::string& c : rede.Tl1().Recebidos()) a.emplace_back(c);
                resposta = json::serialize(a);
            } else if (verbo == "ros") {
                json::array a;
                for (const auto& sentenca : rede.Roteadores().at(0).ros->Recebidas()) {
                    std::string t;
                    for (const auto& p : sentenca) t += (t.empty() ? "" : " ") + p;
                    a.emplace_back(t);
                }
                resposta = json::serialize(a);
            } else if (verbo == "sql") {
                auto s = rede.Banco().Obter();
                resposta = json::serialize(TabelaParaJson(Consultar(*s, resto)));
            } else if (verbo == "sistema") {
                auto s = rede.Banco().Obter();
                Executar(*s, resto);
                s.Commit();
            } else if (verbo == "gestao") {
                Executar(*gestao, resto);
            } else if (verbo == "olt") {
                std::istringstream p(resto);
                size_t i;
                std::string m;
                p >> i >> m;
                rede.DefinirOlt(i, Modo(m));
            } else if (verbo == "tl1modo") {
                rede.DefinirTl1(Modo(resto));
            } else if (verbo == "rosmodo") {
                rede.DefinirRoteador(0, Modo(resto));
            } else if (verbo == "tl1resp") {
                const size_t esp = resto.find(' ');
                const std::string v = resto.substr(0, esp), texto = esp == std::string::npos ? "-" : resto.substr(esp + 1);
                if (texto == "-") {
                    rede.Tl1().respostas.erase(v);
                    RespostasTl1(rede.Tl1());
                }
                else rede.Tl1().respostas[v] = Desescapar(texto);
            } else if (verbo == "tl1silencio") {
                rede.Tl1().silencio = resto == "1";
            } else if (verbo == "climudo" || verbo == "cliresp") {
                const size_t esp = resto.find(' ');
                sim::SimuladorCLI& olt = *rede.Olt(std::stoul(resto.substr(0, esp))).cli;
                const std::string linha = esp == std::string::npos ? "" : resto.substr(esp + 1);
                if (verbo == "climudo") {
                    olt.comandoMudo = linha == "-" ? "" : linha;
                } else {
                    const size_t tab = linha.find('\t');
                    if (tab == std::string::npos) olt.respostas.erase(linha);
                    else olt.respostas[linha.substr(0, tab)] = Desescapar(linha.substr(tab + 1));
                }
            } else if (verbo == "gestaobanco") {
                rede.SilenciarBancoGestao(resto == "0");
            } else if (verbo == "sistemabanco") {
                rede.DesligarBancoSistema(resto == "0");
            } else {
                resposta = "comando desconhecido: " + linha;
            }
        } catch (const std::exception& e) {
            resposta = std::string("erro: ") + e.what();
        }
        std::cout << "RESPOSTA " << resposta << std::endl;
    }
    rede.SilenciarBancoGestao(false);
    return 0;
}
