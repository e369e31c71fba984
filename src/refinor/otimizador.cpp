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
        // Only the installation's own file can be rebuilt and replaced here.
        std::error_code ec;
        if (!c.bancoCaminho.empty() && !fs::equivalent(c.bancoCaminho, banco_, ec))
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
    explicit TravaExclusiva(const fs::path& caminho) : fd_(::open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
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

// Gives a file the database's permissions and owner (the services may run as another user, and
// neither the backup nor the new file may be readable by more people than the database), and
// with `sincronizar` puts its data on disk.
void IgualarAoBanco(const fs::path& arquivo, const struct stat& banco, bool sincronizar) {
    int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(ErroSistema("não foi possível abrir", arquivo, errno));
    int erro = 0;
    if (::fchmod(fd, banco.st_mode & 07777) != 0) erro = errno;
    if (!erro && ::fchown(fd, banco.st_uid, banco.st_gid) != 0 && errno != EPERM) erro = errno;
    if (!erro && sincronizar && ::fsync(fd) != 0) erro = errno;
    ::close(fd);
    if (erro) throw std::runtime_error(ErroSistema("não foi possível preparar", arquivo, erro));
}

// The backup file exists with the database's permissions before the engine writes into it.
void CriarBackup(const fs::path& arquivo, const struct stat& banco) {
    int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error(ErroSistema("não foi possível criar", arquivo, errno));
    ::close(fd);
    IgualarAoBanco(arquivo, banco, false);
}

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
        return Rodar(progresso);
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

ResultadoOtimizacao Otimizador::Rodar(const Progresso& progresso) const {
    std::error_code ec;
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
        CriarBackup(backup_, dono);
        servico.Backup(banco, backup_.string(), progresso);
        // The one attachment single-user shutdown allows, taken as soon as the backup has let
        // go and held until the new file is in place: no program can open the original and
        // write what the new file would lose. It fails if one slipped in meanwhile.
        AnexoBanco exclusivo(banco, usuario_, senha_);
        IgualarAoBanco(backup_, dono, false);
        // A file left by an interrupted run is only ever a half-restored copy.
        fs::remove(novo_, ec);
        servico.Restaurar(backup_.string(), novo_.string(), progresso);
        IgualarAoBanco(novo_, dono, true);
        if (::rename(novo_.c_str(), banco_.c_str()) != 0)
            throw std::runtime_error(ErroSistema("não foi possível substituir", banco_, errno));
    } catch (const ErroFirebird& e) {
        return falhar(Mensagem(e));
    } catch (const std::exception& e) {
        return falhar(e.what());
    }
    SincronizarPasta(banco_.parent_path());
    return {true, {}};
}

}  // namespace orvalis::refinor
