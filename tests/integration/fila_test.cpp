// The workers' queue is bounded: with every worker busy on a slow device and the queue full, a
// call is refused at once with 503 and a JSON error, and the refused client is the only loser.
#include "support/rede_local.hpp"
#include "support/servidor_vivo.hpp"

#include <future>

namespace orvalis {
namespace {

namespace json = boost::json;

// The server restarted with one worker and a queue of one call.
class FilaCheia : public teste::ServidorVivo {
protected:
    void SetUp() override {
        teste::ServidorVivo::SetUp();
        servidor.reset();
        std::ofstream(raiz.Raiz() / "configs/parametros.ini", std::ios::app) << "trabalhadores=1\nfila_trabalho=1\n";
        servidor = std::make_unique<TOrvalis_Servidor>(raiz.Inst());
        ASSERT_TRUE(servidor->ServiceStart()) << servidor->ErroInicio;
    }
};

TEST_F(FilaCheia, AFullQueueAnswers503AtOnceAndTheQueuedCallsStillRun) {
    // a TL1 peer that accepts and never answers: a call to it holds the only worker
    unsigned short porta = 0;
    int mudo = teste::AbrirLoopback(porta);
    auto lenta = [&] {
        return std::async(std::launch::async, [this, porta] {
            return Chamar("TL1Teste", {admin.c_str(), "127.0.0.1", "u", "s", int(porta)});
        });
    };
    auto primeira = lenta();
    int conexao = ::accept(mudo, nullptr, nullptr);  // the worker is now inside the first call
    ASSERT_GE(conexao, 0);

    // the worker is held: of two more calls one waits in the queue, the other is refused
    std::future<std::pair<int, json::value>> outras[] = {lenta(), lenta()};
    int recusada = -1;
    while (recusada < 0)
        for (int i = 0; i < 2 && recusada < 0; ++i)
            if (outras[i].wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) recusada = i;
    auto [status, corpo] = outras[recusada].get();
    EXPECT_EQ(status, 503);
    ASSERT_TRUE(corpo.is_object()) << json::serialize(corpo);
    EXPECT_FALSE(corpo.at("error").as_string().empty());

    // the peer goes away: the held call and the queued one end with their own answers
    ::close(mudo);
    ::close(conexao);
    EXPECT_EQ(primeira.get().first, 200);
    EXPECT_EQ(outras[1 - recusada].get().first, 200);
    EXPECT_EQ(Chamar("TesteSimples", {}).first, 200);
}

}  // namespace
}  // namespace orvalis
