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

// Gives the new file the old one's permissions and owner (the services may run as another user)
// and puts its data on disk before it replaces the old one.
void PrepararSubstituto(const fs::path& novo, const fs::path& original) {
    struct stat st {};
    if (::stat(original.c_str(), &st) != 0) throw std::runtime_error(ErroSistema("não foi possível ler", original, errno));
    int fd = ::open(novo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(ErroSistema("não foi possível abrir", novo, errno));
    int erro = 0;
    if (::fchmod(fd, st.st_mode & 07777) != 0) erro = errno;
    if (!erro && ::fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) erro = errno;
    if (!erro && ::fsync(fd) != 0) erro = errno;
    ::close(fd);
    if (erro) throw std::runtime_error(ErroSistema("não foi possível preparar", novo, erro));
}

void SincronizarPasta(const fs::path& pasta) {
    int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool EmUso(const ErroFirebird& e) {
    return e.Tem(isc_shutfail) || e.Tem(isc_shutdown) || e.Tem(isc_lock_timeout);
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
        return {false, EmUso(e) ? std::string(kTextoEmUso) + "\n" + e.what() : e.what()};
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
        servico.Backup(banco, backup_.string(), progresso);
        // The one attachment single-user shutdown allows, taken as soon as the backup has let
        // go and held until the new file is in place: no program can open the original and
        // write what the new file would lose. It fails if one slipped in meanwhile.
        AnexoBanco exclusivo(banco, usuario_, senha_);
        // A file left by an interrupted run is only ever a half-restored copy.
        fs::remove(novo_, ec);
        servico.Restaurar(backup_.string(), novo_.string(), progresso);
        PrepararSubstituto(novo_, banco_);
        if (::rename(novo_.c_str(), banco_.c_str()) != 0)
            throw std::runtime_error(ErroSistema("não foi possível substituir", banco_, errno));
    } catch (const ErroFirebird& e) {
        return falhar(EmUso(e) ? std::string(kTextoEmUso) + "\n" + e.what() : e.what());
    } catch (const std::exception& e) {
        return falhar(e.what());
    }
    SincronizarPasta(banco_.parent_path());
    return {true, {}};
}

}  // namespace orvalis::refinor
