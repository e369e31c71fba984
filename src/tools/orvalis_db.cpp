// orvalis-db: creates the system database of an installation and adds administrators.
//   orvalis-db init          creates the system database ([banco] caminho, by default
//                            ROOT/db/dados.fdb; or host/port:/path on a Firebird server) at the
//                            current schema version
//   orvalis-db admin LOGIN   adds an administrator; the password is read from standard input
#include "common/banco.hpp"
#include "common/cifra.hpp"
#include "common/firebird.hpp"
#include "common/instalacao.hpp"
#include "common/parametros.hpp"
#include "common/script_sql.hpp"
#include "common/texto.hpp"
#include "dominio/usuarios.hpp"

#include <soci/soci.h>

#include <iostream>
#include <string>

using namespace orvalis;

namespace {

int Uso() {
    std::cerr << "Uso: orvalis-db init\n"
                 "     orvalis-db admin LOGIN   (a senha é lida da entrada padrão, uma linha)\n";
    return 2;
}

Configuracao Carregar(const Instalacao& inst) {
    Parametros p(inst.Parametros());
    if (p.Existe()) p.Carregar();
    Configuracao c = LerConfiguracao(p);
    DefinirChaveCifra(c.chaveCifra);
    PrepararFirebird(inst);
    return c;
}

std::string CaminhoBanco(const Instalacao& inst, const Configuracao& c) {
    return c.bancoCaminho.empty() ? inst.BancoDados().string() : c.bancoCaminho;
}

int Init(const Instalacao& inst) {
    Configuracao c = Carregar(inst);
    std::string caminho = CaminhoBanco(inst, c);
    if (BancoExiste(caminho, c.bancoUsuario, c.bancoSenha)) {
        std::cerr << "O banco de dados " << caminho << " já existe; nada foi alterado.\n";
        return 1;
    }
    CriarBancoSistema(caminho, c.bancoUsuario, c.bancoSenha, EsquemaAtual());
    std::cout << "Banco de dados criado: " << caminho << "\n";
    return 0;
}

int Admin(const Instalacao& inst, const std::string& login) {
    if (Aparar(login).empty()) {
        std::cerr << "Informe o login do administrador.\n";
        return 2;
    }
    std::string senha;
    if (!std::getline(std::cin, senha)) senha.clear();
    if (!senha.empty() && senha.back() == '\r') senha.pop_back();
    if (Aparar(senha).empty()) {
        std::cerr << "A senha não pode ser vazia.\n";
        return 1;
    }
    Configuracao c = Carregar(inst);
    std::string caminho = CaminhoBanco(inst, c);
    // on a server the file lies on the server's disk: only the server can tell
    if (!BancoExiste(caminho, c.bancoUsuario, c.bancoSenha)) {
        std::cerr << "O banco de dados " << caminho << " não existe; crie-o com 'orvalis-db init'.\n";
        return 1;
    }
    auto s = AbrirSessao("firebird", ConexaoFirebird(caminho, c.bancoUsuario, c.bancoSenha));
    int32_t id = IncluirUsuario(*s, login, login, senha, true);
    if (id == 0) {
        std::cerr << "Já existe um usuário com o login " << login << ".\n";
        return 1;
    }
    s->commit();
    std::cout << "Administrador " << login << " criado (ID " << id << ").\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Uso();
    std::string comando = argv[1];
    try {
        Instalacao inst = Instalacao::DoExecutavel();
        if (comando == "init" && argc == 2) return Init(inst);
        if (comando == "admin" && argc == 3) return Admin(inst, argv[2]);
        return Uso();
    } catch (const std::exception& e) {
        std::cerr << "Erro: " << e.what() << "\n";
        return 1;
    }
}
