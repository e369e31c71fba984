// refinor --console on real embedded Firebird files: the compaction itself, a restore that
// fails, and the runs it must refuse before writing anything.
#include "refinor/otimizador.hpp"
#include "refinor/servico_firebird.hpp"
#include "refinor/banco_com_espaco_morto.hpp"

#include <gtest/gtest.h>
#include <ibase.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

namespace orvalis {
namespace {

namespace fs = std::filesystem;
using teste::RaizTemporaria;

struct Execucao {
    int status = -1;
    std::string saida;
};

// Runs the installed refinor from another working directory, optionally under a file-size
// limit (prlimit), and answers its exit code and its output (both streams).
Execucao Rodar(const RaizTemporaria& raiz, const std::string& prefixo = "") {
    std::string comando = "cd / && " + prefixo + " '" + (raiz.Raiz() / "bin" / "refinor").string() + "' --console 2>&1";
    Execucao e;
    FILE* p = ::popen(comando.c_str(), "r");
    char buf[1024];
    while (p && std::fgets(buf, sizeof buf, p)) e.saida += buf;
    int st = p ? ::pclose(p) : -1;
    e.status = (st != -1 && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
    return e;
}

std::string Ler(const fs::path& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

ino_t Inode(const std::string& arquivo) {
    struct stat st {};
    return ::stat(arquivo.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Page types (first byte of each 8 KB page) whose bytes differ between two copies of a file.
std::set<int> TiposDePaginasAlteradas(const std::string& antes, const std::string& depois) {
    constexpr size_t kPagina = 8192;
    std::set<int> tipos;
    for (size_t p = 0; p < std::max(antes.size(), depois.size()); p += kPagina) {
        if (antes.compare(p, kPagina, depois, p, kPagina) != 0)
            tipos.insert(p < antes.size() ? static_cast<unsigned char>(antes[p]) : -1);
    }
    return tipos;
}

class Refinor : public ::testing::Test {
protected:
    RaizTemporaria& raiz = RaizTemporaria::Compartilhada();
    void SetUp() override {
        raiz.Instalar(REFINOR_BIN);
        teste::PrepararBancoDeTeste(raiz);
    }
    fs::path Db(const char* nome) const { return raiz.Raiz() / "db" / nome; }
    // Files of db/ whose name starts with `prefixo` (a backup being written has a random suffix).
    std::vector<std::string> Comecando(const std::string& prefixo) const {
        std::vector<std::string> r;
        for (const auto& e : fs::directory_iterator(raiz.Raiz() / "db"))
            if (e.path().filename().string().rfind(prefixo, 0) == 0) r.push_back(e.path().filename().string());
        return r;
    }
};

TEST_F(Refinor, CompactsTheDatabaseKeepingEveryRowAndItsPermissions) {
    const teste::ConteudoBanco antes = teste::LerConteudo(raiz.Banco());
    ASSERT_EQ(antes.linhas.size(), 12000u);
    fs::permissions(raiz.Banco(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto tamanhoAntes = fs::file_size(raiz.Banco());
    std::ofstream(Db("dados.fbk")) << "backup anterior";

    Execucao e = Rodar(raiz);
    EXPECT_EQ(e.status, 0) << e.saida;
    // Progress of both the backup and the restore, then the result.
    EXPECT_NE(e.saida.find("gbak:readied database " + raiz.Banco() + " for backup\n"), std::string::npos) << e.saida;
    EXPECT_NE(e.saida.find("gbak:created database " + Db("dados.fdb.novo").string()), std::string::npos);
    EXPECT_NE(e.saida.find("12000 records restored"), std::string::npos);
    EXPECT_TRUE(e.saida.ends_with("\nOtimização realizada com sucesso!\n")) << e.saida;

    EXPECT_LT(fs::file_size(raiz.Banco()), tamanhoAntes / 2);
    EXPECT_EQ(teste::LerConteudo(raiz.Banco()), antes);
    EXPECT_TRUE(teste::BancoEmUsoNormal(raiz.Banco()));
    // The new file and the backup are readable by no more people than the database was.
    for (const fs::path& arquivo : {fs::path(raiz.Banco()), Db("dados.fbk")})
        EXPECT_EQ(fs::status(arquivo).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << arquivo;
    // The backup lies in the installation's db/ whatever the working directory was.
    EXPECT_GT(fs::file_size(Db("dados.fbk")), 0u);
    EXPECT_NE(Ler(Db("dados.fbk")), "backup anterior");  // a good run replaces the previous one
    EXPECT_FALSE(fs::exists("/db/dados.fbk"));
    EXPECT_FALSE(fs::exists(Db("dados.fdb.novo")));
    EXPECT_EQ(Comecando("dados.fbk"), std::vector<std::string>{"dados.fbk"});

    // A second run on the compacted file works the same.
    EXPECT_EQ(Rodar(raiz).status, 0);
    EXPECT_EQ(teste::LerConteudo(raiz.Banco()), antes);
}

// A file-size limit above the backup's size but below the rebuilt database's makes the restore
// fail halfway, as a full disk would (and unlike a read-only folder, also when run as root).
TEST_F(Refinor, AFailedRestoreLeavesTheOriginalInPlaceAndOnline) {
    constexpr uintmax_t kLimite = 3'000'000;
    const teste::ConteudoBanco antes = teste::LerConteudo(raiz.Banco());
    const std::string bytesAntes = Ler(raiz.Banco());
    const ino_t inodeAntes = Inode(raiz.Banco());
    std::ofstream(Db("dados.fbk")) << "backup anterior";

    Execucao e = Rodar(raiz, "prlimit --fsize=" + std::to_string(kLimite));
    EXPECT_EQ(e.status, 1) << e.saida;
    // The backup was complete and the restore had started when the limit was hit.
    EXPECT_NE(e.saida.find("gbak:closing file, committing, and finishing"), std::string::npos) << e.saida;
    EXPECT_NE(e.saida.find("gbak:created database"), std::string::npos) << e.saida;
    // the previous backup as it was, and nothing of the new one left behind
    EXPECT_EQ(Ler(Db("dados.fbk")), "backup anterior");
    EXPECT_EQ(Comecando("dados.fbk"), std::vector<std::string>{"dados.fbk"});
    EXPECT_NE(e.saida.find("Ocorreu um erro!\n\n"), std::string::npos) << e.saida;
    EXPECT_NE(e.saida.find("File too large"), std::string::npos) << e.saida;

    EXPECT_FALSE(fs::exists(Db("dados.fdb.novo")));
    EXPECT_EQ(Inode(raiz.Banco()), inodeAntes);
    // Data and index pages byte for byte as before; only the header page and the transaction
    // inventory record that the backup attached and ran one transaction.
    for (int tipo : TiposDePaginasAlteradas(bytesAntes, Ler(raiz.Banco())))
        EXPECT_TRUE(tipo == 1 || tipo == 3) << "página do tipo " << tipo << " alterada";
    EXPECT_EQ(fs::file_size(raiz.Banco()), bytesAntes.size());
    EXPECT_TRUE(teste::BancoEmUsoNormal(raiz.Banco()));
    EXPECT_EQ(teste::LerConteudo(raiz.Banco()), antes);
}

// Runs that must stop before anything is written: no backup file, the database untouched and
// left online.
TEST_F(Refinor, RefusesWhatItCannotDoAlone) {
    struct Caso {
        const char* nome;
        std::function<std::shared_ptr<void>()> preparar;  // holds the obstacle while refinor runs
        std::string esperado;
    };
    const std::string banco = raiz.Banco();
    const fs::path trava = Db("refinor.trava");
    const fs::path parametros = raiz.Raiz() / "configs" / "parametros.ini";
    const std::vector<Caso> casos = {
        {"banco aberto por outro programa",
         [&] { return std::shared_ptr<void>(AbrirSessao("firebird", RaizTemporaria::Conexao(banco))); },
         std::string(refinor::kTextoEmUso)},
        {"outra otimização em andamento",
         [&] {
             int fd = ::open(trava.c_str(), O_RDWR | O_CREAT, 0600);
             ::flock(fd, LOCK_EX);
             return std::shared_ptr<void>(nullptr, [fd](void*) { ::close(fd); });
         },
         "Outra otimização deste banco de dados já está em andamento."},
        {"[banco] caminho aponta para outro banco",
         [&] {
             std::ofstream(parametros) << "[banco]\ncaminho=" << raiz.Raiz().string() << "/db/outro.fdb\n";
             return std::shared_ptr<void>(nullptr, [&](void*) { fs::remove(parametros); });
         },
         "O Refinor otimiza somente o banco de dados da instalação"},
        {"banco inexistente",
         [&] {
             fs::rename(banco, banco + ".guardado");
             return std::shared_ptr<void>(nullptr, [&](void*) { fs::rename(banco + ".guardado", banco); });
         },
         "Banco de dados não encontrado: " + banco},
    };
    const teste::ConteudoBanco antes = teste::LerConteudo(banco);
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Execucao e;
        {
            auto obstaculo = caso.preparar();
            e = Rodar(raiz);
        }
        EXPECT_EQ(e.status, 1);
        EXPECT_NE(e.saida.find("Ocorreu um erro!\n\n" + caso.esperado), std::string::npos) << e.saida;
        EXPECT_EQ(e.saida.find("gbak:"), std::string::npos) << e.saida;
        EXPECT_FALSE(fs::exists(Db("dados.fbk")));
        EXPECT_TRUE(teste::BancoEmUsoNormal(banco));
        EXPECT_EQ(teste::LerConteudo(banco), antes);
    }
}

// A db/ entry the run writes, replaces or locks that is a symbolic link: refused before the
// engine writes anything, the file it points to untouched (its bytes, mode and owner).
TEST_F(Refinor, RefusesLinksInDb) {
    const fs::path alvo = raiz.Raiz() / "fora-do-db.txt";
    const char* entradas[] = {"dados.fbk", "dados.fdb.novo", "refinor.trava"};
    const teste::ConteudoBanco antes = teste::LerConteudo(raiz.Banco());
    for (const char* entrada : entradas) {
        SCOPED_TRACE(entrada);
        std::ofstream(alvo) << "intocado";
        ::chmod(alvo.c_str(), 0644);
        ::chown(alvo.c_str(), 4321, 4321);
        fs::create_symlink(alvo, Db(entrada));
        Execucao e = Rodar(raiz);
        EXPECT_EQ(e.status, 1);
        EXPECT_NE(e.saida.find("Ocorreu um erro!\n\n" + Db(entrada).string() + " é um link simbólico: recusado"), std::string::npos)
            << e.saida;
        EXPECT_EQ(e.saida.find("gbak:"), std::string::npos) << e.saida;
        struct stat st {};
        ASSERT_EQ(::stat(alvo.c_str(), &st), 0);
        EXPECT_EQ(Ler(alvo), "intocado");
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_TRUE(fs::is_symlink(Db(entrada)));
        fs::remove(Db(entrada));
        EXPECT_TRUE(teste::BancoEmUsoNormal(raiz.Banco()));
        EXPECT_EQ(teste::LerConteudo(raiz.Banco()), antes);
    }
    fs::remove(alvo);
}

// The engine behaviour the run relies on: the shutdown waits for no one and fails while another
// attachment exists; once shut down, one attachment keeps every other out; online undoes it once
// that attachment is gone.
TEST_F(Refinor, SingleUserShutdownKeepsTheDatabaseForOneHolder) {
    const std::string banco = raiz.Banco();
    refinor::ServicoFirebird servico("sysdba", "quillvane");
    {
        auto outro = AbrirSessao("firebird", RaizTemporaria::Conexao(banco));
        try {
            servico.Desligar(banco);
            ADD_FAILURE() << "desligou com outro programa conectado";
        } catch (const refinor::ErroFirebird& e) {
            EXPECT_TRUE(e.Tem(isc_shutfail)) << e.what();
        }
    }
    EXPECT_TRUE(teste::BancoEmUsoNormal(banco));

    servico.Desligar(banco);
    EXPECT_FALSE(teste::BancoEmUsoNormal(banco));
    {
        refinor::AnexoBanco dono(banco, "sysdba", "quillvane");
        EXPECT_THROW(refinor::AnexoBanco(banco, "sysdba", "quillvane"), refinor::ErroFirebird);
        // Online needs that one attachment too: a failed run lets go before it brings it back.
        EXPECT_THROW(servico.Religar(banco), refinor::ErroFirebird);
    }
    servico.Religar(banco);
    EXPECT_TRUE(teste::BancoEmUsoNormal(banco));
}

// The run in-process: its progress callback runs on the working thread, so the work waits while
// the test tries to open the original the way another program would.
TEST_F(Refinor, KeepsEveryOtherProgramOutUntilTheNewFileIsInPlace) {
    const std::string banco = raiz.Banco();
    refinor::Otimizador otimizador(raiz.Inst());
    int tentativasNoBackup = 0, tentativasNaRestauracao = 0, aberturas = 0;
    refinor::ResultadoOtimizacao r = otimizador.Executar([&](const std::string& linha) {
        bool restaurando = fs::exists(otimizador.Novo());
        if (linha.find("gbak:") == std::string::npos || (restaurando ? tentativasNaRestauracao : tentativasNoBackup) >= 3)
            return;
        ++(restaurando ? tentativasNaRestauracao : tentativasNoBackup);
        aberturas += teste::PodemAbrir(banco, 1) ? 1 : 0;
    });
    EXPECT_TRUE(r.sucesso) << r.erro;
    EXPECT_EQ(tentativasNoBackup, 3);
    EXPECT_EQ(tentativasNaRestauracao, 3);
    EXPECT_EQ(aberturas, 0);
    EXPECT_TRUE(teste::BancoEmUsoNormal(banco));
}

}  // namespace
}  // namespace orvalis
