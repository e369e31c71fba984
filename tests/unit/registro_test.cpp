// The method registry: methods as plain functions or lambdas on a session state, and access
// rules checked against the method's parameters when the method is added.
#include "servidor/rpc/auditoria.hpp"
#include "servidor/rpc/registro.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace orvalis {
namespace {

namespace json = boost::json;

struct Estado : EstadoSessao {
    int chamadas = 0;
};
struct OutroEstado : EstadoSessao {};

bool Autorizar(Estado& e, const std::string&, int ID, const std::string& Serial, std::string& Erro, int& Novo) {
    ++e.chamadas;
    Erro = "serial " + Serial;
    Novo = ID * 2;
    return ID > 0;
}

const std::vector<std::string> kNomes = {"Key", "ID", "Serial", "Erro", "Novo"};

TEST(Registro, AccessRuleMustNameAnIntegerInput) {
    struct Caso {
        const char* parametro;
        bool aceito;
    } casos[] = {
        {"ID", true},
        {"id", true},       // names are matched without regard to case, as calls read them
        {"IDD", false},     // misspelt
        {"Serial", false},  // text, not an integer
        {"Novo", false},    // an out parameter
        {"Erro", false},
        {"", false},
    };
    for (const Caso& c : casos) {
        Registro r;
        auto adicionar = [&] { r.Adicionar(Publicar("TL1Autorizar", Autorizar, kNomes, Acesso::DonoDaConcessao(c.parametro))); };
        if (c.aceito) {
            EXPECT_NO_THROW(adicionar()) << c.parametro;
            EXPECT_NE(r.Achar("tl1autorizar"), nullptr);
        } else {
            EXPECT_THROW(adicionar(), std::logic_error) << c.parametro;
            EXPECT_EQ(r.Achar("TL1Autorizar"), nullptr) << c.parametro;
        }
    }
    // a rule of one's own names what it reads, and is checked the same way
    auto proprio = [](const char* p) {
        return Acesso::Por([](TServerContainer1&, const Identidade&, const Entradas&) { return true; }, {p});
    };
    Registro r;
    EXPECT_THROW(r.Adicionar(Publicar("A", Autorizar, kNomes, proprio("idUsuario"))), std::logic_error);
    EXPECT_NO_THROW(r.Adicionar(Publicar("B", Autorizar, kNomes, proprio("ID"))));
    EXPECT_THROW(r.Adicionar(Publicar("b", Autorizar, kNomes, Acesso::Autenticado())), std::logic_error);  // published twice
}

TEST(Registro, FunctionsAndLambdasRunOnTheSessionState) {
    Registro r;
    r.Adicionar(Publicar("Autorizar", Autorizar, kNomes, Acesso::Administrador()));
    r.Adicionar(Publicar("Somar", [](Estado& e, int a, int b) { return a + b + e.chamadas; }, {"a", "b"}, Acesso::Livre()));

    const Metodo* m = r.Achar("Autorizar");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->temKey);
    ASSERT_EQ(m->parametros.size(), 5u);
    EXPECT_EQ(m->parametros[3].direcao, Direcao::Saida);
    EXPECT_EQ(m->resultado, TipoParam::Booleano);

    Estado e;
    std::vector<json::value> entradas = {json::string("k"), 21, json::string("FHTT1")};
    EXPECT_EQ(m->executar(e, entradas), (json::array{"serial FHTT1", 42, true}));
    EXPECT_EQ(e.chamadas, 1);
    EXPECT_EQ(r.Achar("Somar")->executar(e, {1, 2}), (json::array{4}));

    OutroEstado outro;  // a state of another kind is a fault of the server, not a call
    EXPECT_THROW(m->executar(outro, entradas), std::bad_cast);
}

TEST(Registro, SecretsAreKnownByTheirNames) {
    struct Caso {
        const char* nome;
        bool segredo;
    } casos[] = {
        {"Key", true},          {"ApiKey", true},        {"API_KEY", true},   {"Senha", true},         {"SipSenha", true},
        {"PPPoE_Senha", true},  {"TELNET_SENHA_EN", true}, {"OLT_COMMUNITY", true}, {"Login", false}, {"Serial", false},
        {"idMikrotik", false},  {"Nome", false},         {"ID", false},       {"SSID", false},
    };
    for (const Caso& c : casos) EXPECT_EQ(NomeDeSegredo(c.nome), c.segredo) << c.nome;

    Metodo m = Publicar("Autorizar", Autorizar, kNomes, Acesso::Administrador());
    EXPECT_TRUE(m.parametros[0].segredo);   // Key
    EXPECT_FALSE(m.parametros[2].segredo);  // Serial
    m = std::move(m).Segredo("serial");
    EXPECT_TRUE(m.parametros[2].segredo);
    EXPECT_THROW(std::move(m).Segredo("Seriall"), std::logic_error);
}

// The target of a changing method names its own parameters in the form it reads them; a
// mistake stops the start.
TEST(Registro, AuditTargetsNameTheMethodsOwnParameters) {
    struct Caso {
        const char* metodo;
        const char* alvo;
        bool aceito;
    } casos[] = {
        {"Autorizar", "OLT {ID:olt} ONU {Serial}", true},
        {"Autorizar", "novo {Novo} de {id}", true},  // an out parameter; any case
        {"Autorizar", "sem parâmetros", true},
        {"Autorizar", "{Seriall}", false},
        {"Autorizar", "{Serial:olt}", false},        // a grant is an integer input
        {"Autorizar", "{Novo:olt}", false},
        {"Autorizar", "{ID.COLUNA}", false},         // a column needs a container
        {"Autorizar", "{Key}", false},               // a secret is no target
        {"Autorizar", "OLT {ID", false},
        {"Autorizar", "OLT }", false},
        {"Outro", "x", false},
    };
    for (const Caso& c : casos) {
        Registro r;
        r.Adicionar(Publicar("Autorizar", Autorizar, kNomes, Acesso::Administrador()));
        if (c.aceito) {
            EXPECT_NO_THROW(r.Auditar(c.metodo, c.alvo)) << c.alvo;
            EXPECT_TRUE(r.Achar("Autorizar")->auditoria.has_value());
            EXPECT_THROW(r.Auditar(c.metodo, c.alvo), std::logic_error) << "marcado duas vezes";
        } else {
            EXPECT_THROW(r.Auditar(c.metodo, c.alvo), std::logic_error) << c.metodo << " " << c.alvo;
            EXPECT_FALSE(r.Achar("Autorizar")->auditoria.has_value());
        }
    }
}

// The row of a call: inputs by name without the key, secret parameters and secret columns of a
// container masked (an empty one stays empty), outputs and the method's Erro apart, the target
// filled from inputs, outputs and a grant's OLT.
TEST(Registro, AuditRowOfACall) {
    Registro r;
    r.Adicionar(Publicar("Gravar",
                         [](Estado&, const std::string&, int, const std::string&, const std::string&, const TFDJSONDataSets&,
                            std::string& Erro, int& ID) {
                             Erro = "falhou";
                             ID = 0;
                             return false;
                         },
                         {"Key", "uoID", "Serial", "Senha", "Dados", "Erro", "ID"}, Acesso::Administrador()));
    r.Auditar("Gravar", "OLT {uoID:olt} ONU {Serial} VLAN {Dados.VLAN} novo {ID}");
    const Metodo& m = *r.Achar("Gravar");
    const json::value dados = json::parse(
        R"({"datasets":[{"name":"w","columns":[{"name":"VLAN","type":"integer"},{"name":"PPPoE_Senha","type":"string"},)"
        R"({"name":"Nome","type":"string"}],"rows":[[100,"pw-segredo","a"],[200,"","b"]]}]})");
    const std::vector<json::value> entradas{json::string("chave-do-chamador"), 7, json::string("FHTT1"), json::string("s3gredo"), dados};
    ContextoChamada ctx;
    ctx.ip = "127.0.0.3";
    ctx.identidade = {Identidade::Tipo::ApiKey, 4, false, 7};
    Resposta ok;
    ok.corpo = R"({"result":["falhou",0,false]})";
    auto olt = [](int grant) { return grant == 7 ? std::optional<int>(5) : std::nullopt; };

    LinhaAuditoria l = MontarLinhaAuditoria(m, entradas, ctx, ok, olt);
    EXPECT_EQ(l.metodo, "Gravar");
    EXPECT_EQ(l.idUsuario, 4);
    EXPECT_EQ(l.tipoChave, "api");
    EXPECT_EQ(l.ip, "127.0.0.3");
    EXPECT_EQ(l.status, 200);
    EXPECT_EQ(l.alvo, "OLT 5 ONU FHTT1 VLAN 100 novo 0");
    EXPECT_EQ(json::parse(l.argumentos),
              json::parse(R"({"uoID":7,"Serial":"FHTT1","Senha":"***","Dados":{"datasets":[{"name":"w","columns":[)"
                          R"({"name":"VLAN","type":"integer"},{"name":"PPPoE_Senha","type":"string"},{"name":"Nome","type":"string"}],)"
                          R"("rows":[[100,"***","a"],[200,"","b"]]}]}})"));
    EXPECT_EQ(l.resultado, R"({"ID":0,"result":false})");
    EXPECT_EQ(l.erro, "falhou");

    // refused in its body: the answer's error; the grant's OLT unknown; no outputs to read
    Resposta recusa;
    recusa.status = 400;
    recusa.corpo = R"({"error":"Parâmetro inválido"})";
    l = MontarLinhaAuditoria(m, entradas, ctx, recusa, [](int) { return std::nullopt; });
    EXPECT_EQ(l.erro, "Parâmetro inválido");
    EXPECT_EQ(l.resultado, "");
    EXPECT_EQ(l.alvo, "OLT ? (concessão 7) ONU FHTT1 VLAN 100 novo ?");
}

}  // namespace
}  // namespace orvalis
