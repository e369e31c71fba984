#pragma once
// A throw-away installation root in /tmp with the layout of an installed system, for tests
// that run real programs against a real embedded database.
#include "common/banco.hpp"
#include "common/cifra.hpp"
#include "common/firebird.hpp"
#include "common/instalacao.hpp"
#include "common/script_sql.hpp"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace orvalis::teste {

class RaizTemporaria {
public:
    explicit RaizTemporaria(bool comLogs = true) {
        std::random_device rd;
        raiz_ = std::filesystem::temp_directory_path() / ("orvalis-teste-" + std::to_string(rd()) + std::to_string(rd()));
        for (const char* p : {"bin", "lib/fb", "configs", "db"}) std::filesystem::create_directories(raiz_ / p);
        if (comLogs) std::filesystem::create_directories(raiz_ / "logs");
        std::filesystem::copy_file(ORVALIS_FONTE "/packaging/firebird.conf", raiz_ / "lib/fb/firebird.conf");
    }
    ~RaizTemporaria() {
        std::error_code ec;
        std::filesystem::remove_all(raiz_, ec);
    }
    RaizTemporaria(const RaizTemporaria&) = delete;
    RaizTemporaria& operator=(const RaizTemporaria&) = delete;

    const std::filesystem::path& Raiz() const { return raiz_; }
    Instalacao Inst() const { return Instalacao(raiz_ / "bin" / "servidor"); }
    std::string Banco() const { return (raiz_ / "db" / "dados.fdb").string(); }

    // Creates a database file under db/ from a schema. The Firebird client of the test process
    // reads its configuration once, so a test process uses the one shared root (Compartilhada)
    // for every database it opens itself; programs it starts in that root share its lock folder.
    std::string CriarBanco(std::string_view esquema, const std::string& nome = "dados.fdb") const {
        std::string caminho = (raiz_ / "db" / nome).string();
        std::filesystem::remove(caminho);
        CriarBancoSistema(caminho, "sysdba", "quillvane", esquema);
        return caminho;
    }
    static std::string Conexao(const std::string& banco) { return ConexaoFirebird(banco, "sysdba", "quillvane"); }

    static RaizTemporaria& Compartilhada() {
        static RaizTemporaria raiz;
        static bool preparado = (PrepararFirebird(raiz.Inst()), true);
        (void)preparado;
        return raiz;
    }

    // Copies a built program into ROOT/bin, as an installation holds it. The old file is unlinked
    // first, as install(1) does: writing over a program image some process still maps (a child of
    // an earlier run that has not exec'd or exited yet) fails with "Text file busy".
    std::filesystem::path Instalar(const std::filesystem::path& programa) const {
        auto destino = raiz_ / "bin" / programa.filename();
        std::filesystem::remove(destino);
        std::filesystem::copy_file(programa, destino);
        return destino;
    }

    std::string LerArquivo(const std::filesystem::path& relativo) const {
        std::ifstream f(raiz_ / relativo, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

private:
    std::filesystem::path raiz_;
};

// Adds a user straight into the database; answers his ID.
inline int NovoUsuario(PoolBanco& banco, const std::string& login, const std::string& senha, bool administrador) {
    auto s = banco.Obter();
    int id = ProximoId(*s, "usuarios");
    Executar(*s, "insert into usuarios (ID, NOME, LOGIN, SENHA, ADMINISTRADOR) values (:i, :n, :l, :s, :a)",
             {id, "Nome " + login, login, CifrarSenha(senha), administrador ? 1 : 0});
    s.Commit();
    return id;
}

}  // namespace orvalis::teste
