// The log file is kept open between lines: a log removed or rotated away (renamed) is created
// again by the next line, and the rotated file keeps what it had.
#include "common/log.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
    ArquivoLog log(caminho);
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

}  // namespace
}  // namespace orvalis
