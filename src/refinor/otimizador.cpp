#include "refinor/otimizador.hpp"

#include "common/banco.hpp"
#include "common/parametros.hpp"
#include "refinor/servico_firebird.hpp"

#include <ibase.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>

namespace fs = std::filesystem;

namespace orvalis::refinor {

std::string TextoResultado(const ResultadoOtimizacao& r) {
    if (r.sucesso) return std::string(kTextoSucesso);
    return std::string(kTextoErro) + "\n\n" + r.erro;
}

Otimizador::Otimizador(const Instalacao& instalacao)
    : banco_(instalacao.BancoDados()),
      backup_(instalacao.Raiz() / "db" / "dados.fbk"),
      novo_(instalacao.Raiz() / "db" / "dados.fdb.novo"),
      trava_(instalacao.Raiz() / "db" / "refinor.trava") {
    try {
        Parametros p(instalacao.Parametros());
        if (p.Existe()) p.Carregar();
        Configuracao c = LerConfiguracao(p);
        usuario_ = c.bancoUsuario;
        senha_ = c.bancoSenha;
        endereco_ = DividirEnderecoBanco(c.bancoCaminho);
        if (endereco_.Remoto()) {
            // beside the database on the server: dados.fdb -> dados.fbk, dados.fdb.novo
            fs::path arquivo(endereco_.arquivo);
            fs::path backup = arquivo;
            backup.replace_extension(".fbk");
            banco_ = endereco_.Banco();
            backup_ = endereco_.ComArquivo(backup.string()).Banco();
            novo_ = endereco_.ComArquivo(endereco_.arquivo + ".novo").Banco();
        }
        // Only the installation's own file, or a server's database, can be rebuilt and replaced here.
        std::error_code ec;
        if (!endereco_.Remoto() && !c.bancoCaminho.empty() && !fs::equivalent(c.bancoCaminho, banco_, ec))
            erroPreparo_ = "O Refinor otimiza somente o banco de dados da instalação (" + banco_.string() +
                           "), e [banco] caminho aponta para outro: " + c.bancoCaminho;
        PrepararFirebird(instalacao);
    } catch (const std::exception& e) {
        if (erroPreparo_.empty()) erroPreparo_ = e.what();
    }
}

namespace {

std::string ErroSistema(const std::string& oQue, const fs::path& caminho, int erro) {
    return oQue + " " + caminho.string() + ": " + std::strerror(erro);
}

// Keeps two runs on one installation apart: the second would overwrite the backup file the
// first is restoring from.
class TravaExclusiva {
public:
    explicit TravaExclusiva(const fs::path& caminho)
        : fd_(::open(caminho.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        if (fd_ < 0) throw std::runtime_error(ErroSistema("não foi possível abrir", caminho, errno));
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            throw std::runtime_error("Outra otimização deste banco de dados já está em andamento.");
        }
    }
    ~TravaExclusiva() { ::close(fd_); }
    TravaExclusiva(const TravaExclusiva&) = delete;
    TravaExclusiva& operator=(const TravaExclusiva&) = delete;

private:
    int fd_;
};

struct stat Dono(const fs::path& arquivo) {
    struct stat st {};
    if (::stat(arquivo.c_str(), &st) != 0) throw std::runtime_error(ErroSistema("não foi possível ler", arquivo, errno));
    return st;
}

// Gives an open file the database's permissions and owner (the services may run as another
// user, and neither the backup nor the new file may be readable by more people than the
// database), and with `sincronizar` puts its data on disk. A file that cannot be given to the
// database's owner is an error: the services could not read it.
void IgualarAoBanco(int fd, const fs::path& arquivo, const struct stat& banco, bool sincronizar) {
    int erro = 0;
    const char* oQue = "não foi possível preparar";
    if (::fchmod(fd, banco.st_mode & 07777) != 0) erro = errno;
    if (!erro && ::fchown(fd, banco.st_uid, banco.st_gid) != 0) {
        erro = errno;
        oQue = "não foi possível passar ao dono do banco de dados";
    }
    if (!erro && sincronizar && ::fsync(fd) != 0) erro = errno;
    if (erro) throw std::runtime_error(ErroSistema(oQue, arquivo, erro));
}

void IgualarAoBanco(const fs::path& arquivo, const struct stat& banco, bool sincronizar) {
    int fd = ::open(arquivo.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(ErroSistema("não foi possível abrir", arquivo, errno));
    try {
        IgualarAoBanco(fd, arquivo, banco, sincronizar);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// A db/ entry this run writes, replaces or locks may not be a symbolic link: through one, the
// engine would write (and the run give to the database's owner) a file anywhere else.
void RecusarLink(const fs::path& caminho) {
    struct stat st {};
    if (::lstat(caminho.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw std::runtime_error(caminho.string() + " é um link simbólico: recusado");
}

// The new backup. The services manager (embedded: inside this process) opens the file by its
// name itself, so it cannot be handed a descriptor: the file is made here first, under a new
// random name in db/, created exclusively (O_EXCL never follows a link nor opens what exists),
// with the database's permissions and owner. After the backup the name must still lead to that
// very file; only at the end of a good run does it take the place of dados.fbk, so a failed
// run leaves the previous backup as it was.
class BackupNovo {
public:
    BackupNovo(const fs::path& backup, const struct stat& banco) {
        std::string modelo = backup.string() + ".XXXXXX";
        fd_ = ::mkostemp(modelo.data(), O_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error(ErroSistema("não foi possível criar", modelo, errno));
        caminho_ = modelo;
        ::fstat(fd_, &criado_);
        IgualarAoBanco(fd_, caminho_, banco, false);
    }
    ~BackupNovo() {
        if (fd_ >= 0) ::close(fd_);
        if (!caminho_.empty()) ::unlink(caminho_.c_str());  // a run that did not finish
    }
    BackupNovo(const BackupNovo&) = delete;
    BackupNovo& operator=(const BackupNovo&) = delete;

    const fs::path& Caminho() const { return caminho_; }
    // The engine wrote the file made here (not one put in its place), and it is on disk.
    void Conferir() const {
        struct stat st {};
        if (::lstat(caminho_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != criado_.st_dev || st.st_ino != criado_.st_ino)
            throw std::runtime_error("O arquivo de backup " + caminho_.string() + " foi trocado durante a cópia");
        if (::fsync(fd_) != 0) throw std::runtime_error(ErroSistema("não foi possível gravar", caminho_, errno));
    }
    // Takes the place of `destino` (a link there was refused before the run began).
    void Substituir(const fs::path& destino) {
        if (::rename(caminho_.c_str(), destino.c_str()) != 0)
            throw std::runtime_error(ErroSistema("não foi possível substituir", destino, errno));
        caminho_.clear();
    }

private:
    int fd_ = -1;
    fs::path caminho_;
    struct stat criado_ {};
};

void SincronizarPasta(const fs::path& pasta) {
    int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The engine's message, preceded by a plain statement of the cause when the database is in use.
std::string Mensagem(const ErroFirebird& e) {
    bool emUso = e.Tem(isc_shutfail) || e.Tem(isc_shutdown) || e.Tem(isc_lock_timeout);
    return emUso ? std::string(kTextoEmUso) + "\n" + e.what() : e.what();
}

}  // namespace

ResultadoOtimizacao Otimizador::Executar(const Progresso& progresso) const {
    if (!erroPreparo_.empty()) return {false, erroPreparo_};
    try {
        return endereco_.Remoto() ? RodarNoServidor(progresso) : Rodar(progresso);
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

ResultadoOtimizacao Otimizador::Rodar(const Progresso& progresso) const {
    std::error_code ec;
    for (const fs::path& entrada : {banco_.parent_path(), banco_, backup_, novo_, trava_}) RecusarLink(entrada);
    if (!fs::is_regular_file(banco_, ec)) return {false, "Banco de dados não encontrado: " + banco_.string()};
    TravaExclusiva trava(trava_);
    ServicoFirebird servico(usuario_, senha_);
    const std::string banco = banco_.string();

    try {
        servico.Desligar(banco);
    } catch (const ErroFirebird& e) {
        return {false, Mensagem(e)};
    }

    // From here the database is ours alone; every way out that does not put the new file in
    // place brings the original back online (after the hold below is released: online needs
    // the single attachment it occupies).
    auto falhar = [&](std::string erro) -> ResultadoOtimizacao {
        fs::remove(novo_, ec);
        try {
            servico.Religar(banco);
        } catch (const std::exception& e) {
            erro += "\n\nO banco de dados continua desligado: " + std::string(e.what());
        }
        return {false, std::move(erro)};
    };
    try {
        const struct stat dono = Dono(banco_);
        BackupNovo backup(backup_, dono);
        servico.Backup(banco, backup.Caminho().string(), progresso);
        // The one attachment single-user shutdown allows, taken as soon as the backup has let
        // go and held until the new file is in place: no program can open the original and
        // write what the new file would lose. It fails if one slipped in meanwhile.
        AnexoBanco exclusivo(banco, usuario_, senha_);
        backup.Conferir();
        // A file left by an interrupted run is only ever a half-restored copy.
        fs::remove(novo_, ec);
        servico.Restaurar(backup.Caminho().string(), novo_.string(), progresso);
        IgualarAoBanco(novo_, dono, true);
        if (::rename(novo_.c_str(), banco_.c_str()) != 0)
            throw std::runtime_error(ErroSistema("não foi possível substituir", banco_, errno));
        // the database is the new file: the backup it was restored from is the one to keep
        backup.Substituir(backup_);
    } catch (const ErroFirebird& e) {
        return falhar(Mensagem(e));
    } catch (const std::exception& e) {
        return falhar(e.what());
    }
    SincronizarPasta(banco_.parent_path());
    return {true, {}};
}

// The files lie on the server's disk, out of this program's reach, and a server renames no file:
// the server writes the backup beside the database, restores it once into a trial database
// (which proves the backup restores completely while the original is still untouched), and then
// restores it over the original, which the restore drops first. The drop is refused while any
// other program has the database open, so one that slipped in between the two restores stops the
// run with the original online again.
ResultadoOtimizacao Otimizador::RodarNoServidor(const Progresso& progresso) const {
    ServicoFirebird servico(usuario_, senha_, endereco_.GerenteServicos());
    const std::string banco = endereco_.arquivo;  // names for the server's services manager
    const std::string backup = DividirEnderecoBanco(backup_.string()).arquivo;
    const std::string novo = DividirEnderecoBanco(novo_.string()).arquivo;

    try {
        servico.Desligar(banco);
    } catch (const ErroFirebird& e) {
        return {false, Mensagem(e)};
    }
    bool novoCriado = false;
    auto apagarNovo = [&] {
        if (!novoCriado) return;
        try {
            ApagarBanco(novo_.string(), usuario_, senha_);
        } catch (const std::exception&) {
            // a trial database left behind is replaced by the next run
        }
    };
    auto falhar = [&](std::string erro) -> ResultadoOtimizacao {
        apagarNovo();
        try {
            servico.Religar(banco);
        } catch (const std::exception& e) {
            erro += "\n\nO banco de dados continua desligado: " + std::string(e.what()) +
                    "\nO backup completo está em " + backup_.string();
        }
        return {false, std::move(erro)};
    };
    try {
        servico.Backup(banco, backup, progresso);
        // As on a file: the one attachment single-user shutdown allows, held while the trial
        // restore runs; a trial database left by an interrupted run is replaced.
        AnexoBanco exclusivo(banco_.string(), usuario_, senha_);
        novoCriado = true;
        servico.Restaurar(backup, novo, progresso, true);
    } catch (const ErroFirebird& e) {
        return falhar(Mensagem(e));
    } catch (const std::exception& e) {
        return falhar(e.what());
    }
    try {
        servico.Restaurar(backup, banco, progresso, true);
    } catch (const ErroFirebird& e) {
        return falhar(Mensagem(e));
    }
    apagarNovo();
    return {true, {}};
}

}  // namespace orvalis::refinor
