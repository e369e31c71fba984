#pragma once
// The real server, started in this test process on a fresh database in the shared root and
// called over HTTP on 127.0.0.1, with helpers to log in, call methods and seed the database.
#include "common/banco.hpp"
#include "common/cifra.hpp"
#include "servidor/host/servico.hpp"
#include "support/cliente_http.hpp"
#include "support/processo.hpp"
#include "support/raiz_temporaria.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <fstream>

namespace orvalis::teste {

class ServidorVivo : public ::testing::Test {
protected:
    // The server runs in this process unless a test asks for the installed program.
    bool comoProcesso = false;
    std::unique_ptr<Processo> processo;
    RaizTemporaria& raiz = RaizTemporaria::Compartilhada();
    unsigned short porta = PortaLivreTeste();
    std::unique_ptr<TOrvalis_Servidor> servidor;
    std::unique_ptr<PoolBanco> banco;
    std::string parametrosExtras;  // more sections of parametros.ini, set before SetUp
    std::string admin;  // key of an administrator ("admin")
    int idAdmin = 0;

    // More lines of the [servidor] section for a fixture that needs other settings.
    virtual std::string ParametrosExtras() const { return {}; }

    void SetUp() override {
        std::filesystem::create_directories(raiz.Raiz() / "logs");
        std::filesystem::remove(raiz.Raiz() / "logs/servidor.log");
        std::string extras = ParametrosExtras();
        std::ofstream(raiz.Raiz() / "configs/parametros.ini", std::ios::trunc)
            << "[servidor]\nporta=" << porta << "\nendereco=127.0.0.1\n"
            << (extras.find("cache_chaves_ms=") == std::string::npos ? "cache_chaves_ms=0\n" : "") << extras << "\n" << parametrosExtras;
        raiz.CriarBanco(EsquemaAtual());
        if (comoProcesso) {
            processo = std::make_unique<Processo>(raiz.Instalar(ORVALIS_SERVIDOR_BIN).string());
            ASSERT_TRUE(EsperarPorta(porta)) << Log();
        } else {
            servidor = std::make_unique<TOrvalis_Servidor>(raiz.Inst());
            ASSERT_TRUE(servidor->ServiceStart()) << servidor->ErroInicio;
        }
        banco = std::make_unique<PoolBanco>("firebird", RaizTemporaria::Conexao(raiz.Banco()), 2);
        idAdmin = NovoUsuario("admin", "admin-senha", true);
        admin = Entrar("admin", "admin-senha");
    }
    void TearDown() override {
        if (processo) processo->Parar();
        servidor.reset();
        banco.reset();
    }

    // POSTs a call; answers the HTTP status and the parsed body.
    std::pair<int, boost::json::value> Chamar(const std::string& metodo, const boost::json::array& params,
                                              const std::map<std::string, std::string>& cab = {}) {
        RespostaHttp r = ConexaoHttp(porta).Pedir("POST", "/datasnap/rest/TMetodosFH/" + metodo, boost::json::serialize(params), cab);
        boost::json::error_code ec;
        auto v = boost::json::parse(r.corpo, ec);
        return {r.status, v};
    }
    // The "result" array of a call that must succeed.
    boost::json::array Resultado(const std::string& metodo, const boost::json::array& params) {
        auto [status, corpo] = Chamar(metodo, params);
        EXPECT_EQ(status, 200) << metodo << ": " << boost::json::serialize(corpo);
        if (status != 200) return {};
        return corpo.at("result").as_array();
    }

    void Sql(const std::string& sql, const ParametrosSql& p = {}) {
        auto s = banco->Obter();
        Executar(*s, sql, p);
        s.Commit();
    }
    Tabela Ler(const std::string& sql, const ParametrosSql& p = {}) {
        auto s = banco->Obter();
        return Consultar(*s, sql, p);
    }
    std::string Valor1(const std::string& sql, const ParametrosSql& p = {}) {
        Tabela t = Ler(sql, p);
        return t.Vazia() ? std::string() : ValorComoTexto(t.Obter(0, 0));
    }
    int NovoUsuario(const std::string& login, const std::string& senha, bool adm) {
        return teste::NovoUsuario(*banco, login, senha, adm);
    }
    std::string Entrar(const std::string& login, const std::string& senha) {
        auto r = Resultado("Login", {login.c_str(), senha.c_str()});
        return r.size() > 1 ? std::string(r[1].as_string()) : std::string();
    }
    std::string Log() const { return raiz.LerArquivo("logs/servidor.log"); }
};

// The rows of the first dataset of a container answer, as JSON arrays, and its column names.
inline const boost::json::array& Linhas(const boost::json::value& ds) { return ds.at("datasets").at(0).at("rows").as_array(); }
inline std::vector<std::string> Colunas(const boost::json::value& ds) {
    std::vector<std::string> r;
    for (const auto& c : ds.at("datasets").at(0).at("columns").as_array()) r.emplace_back(c.at("name").as_string());
    return r;
}
inline boost::json::value Celula(const boost::json::value& ds, size_t linha, const std::string& coluna) {
    auto cols = Colunas(ds);
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i] == coluna) return Linhas(ds).at(linha).at(i);
    throw std::out_of_range("coluna " + coluna);
}

// A container with one record: {"COLUNA": value, …} in the given order.
inline boost::json::object Registro(std::initializer_list<std::pair<const char*, boost::json::value>> campos) {
    boost::json::array colunas, linha;
    for (auto& [nome, valor] : campos) {
        const char* tipo = valor.is_int64() ? "integer" : valor.is_bool() ? "boolean" : "string";
        colunas.push_back(boost::json::object{{"name", nome}, {"type", tipo}});
        linha.push_back(valor);
    }
    return boost::json::object{{"datasets", boost::json::array{boost::json::object{{"name", "r"}, {"columns", colunas}, {"rows", boost::json::array{linha}}}}}};
}

}  // namespace orvalis::teste
