// The log file is kept open between lines: a log removed or rotated away (renamed) is created
// again by the first line after the path is looked at again, and the rotated file keeps what it
// had.
#include "common/log.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvalis {
namespace {

namespace fs = std::filesystem;

std::string Ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(Log, ARemovedOrRotatedLogIsCreatedAgainByTheNextLine) {
    fs::path pasta = fs::temp_directory_path() / ("orvalis-log-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    const fs::path caminho = pasta / "servidor.log";
    ArquivoLog log(caminho, std::chrono::milliseconds(0));  // the path looked at before every line
    log.Salvar("primeira");
    log.Salvar("segunda");
    std::string conteudo = Ler(caminho);
    EXPECT_NE(conteudo.find("primeira\r\n"), std::string::npos);
    EXPECT_NE(conteudo.find("segunda\r\n"), std::string::npos);

    fs::rename(caminho, pasta / "servidor.log.1");  // rotated away
    log.Salvar("depois da rotação");
    EXPECT_EQ(Ler(pasta / "servidor.log.1"), conteudo);
    EXPECT_NE(Ler(caminho).find("depois da rotação\r\n"), std::string::npos);

    fs::remove(caminho);
    log.Salvar("depois da remoção");
    conteudo = Ler(caminho);
    EXPECT_NE(conteudo.find("depois da remoção\r\n"), std::string::npos);
    EXPECT_EQ(conteudo.find("rotação"), std::string::npos);

    fs::remove_all(pasta);
    log.Salvar("sem pasta");  // lost, without raising
    EXPECT_FALSE(fs::exists(caminho));
}

TEST(Log, ARotationIsNoticedOnceTheCheckingIntervalHasPassed) {
    fs::path pasta = fs::temp_directory_path() / ("orvalis-log-intervalo-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    const fs::path caminho = pasta / "servidor.log";
    ArquivoLog log(caminho, std::chrono::milliseconds(200));
    log.Salvar("antes");
    fs::rename(caminho, pasta / "servidor.log.1");
    log.Salvar("ainda no aberto");  // within the interval: the open file takes it
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    log.Salvar("no novo");
    EXPECT_NE(Ler(pasta / "servidor.log.1").find("ainda no aberto\r\n"), std::string::npos);
    const std::string novo = Ler(caminho);
    EXPECT_NE(novo.find("no novo\r\n"), std::string::npos);
    EXPECT_EQ(novo.find("antes"), std::string::npos);
    fs::remove_all(pasta);
}

}  // namespace
}  // namespace orvalis
