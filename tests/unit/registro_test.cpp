// The method registry: methods as plain functions or lambdas on a session state, and access
// rules checked against the method's parameters when the method is added.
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

}  // namespace
}  // namespace orvalis
