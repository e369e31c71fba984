// The workers' queue is bounded: with every worker busy on a slow device and the queue full, a
// call is refused at once with 503 and a JSON error, and the refused client is the only loser.
#include "servidor/host/operacao.hpp"
#include "servidor/rpc/pool_trabalho.hpp"
#include "support/rede_local.hpp"
#include "support/servidor_vivo.hpp"

#include <future>

namespace orvalis {
namespace {

namespace json = boost::json;

// The server restarted with one worker and a queue of one call, for database methods and for
// device calls alike.
class FilaCheia : public teste::ServidorVivo {
protected:
    void SetUp() override {
        teste::ServidorVivo::SetUp();
        servidor.reset();
        std::ofstream(raiz.Raiz() / "configs/parametros.ini", std::ios::app) << "trabalhadores=1\nfila_trabalho=1\ntrabalhadores_dispositivo=1\nfila_dispositivo=1\n";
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

// /ready turns 503 while every pool's queue is full (any call would be refused) and back to 200
// when one pool has room again; one full pool alone keeps it ready.
TEST(Prontidao, NotReadyOnlyWhileEveryQueueIsFull) {
    teste::RaizTemporaria& raiz = teste::RaizTemporaria::Compartilhada();
    raiz.CriarBanco(EsquemaAtual(), "prontidao.fdb");
    PoolBanco banco("firebird", teste::RaizTemporaria::Conexao((raiz.Raiz() / "db/prontidao.fdb").string()), 1);
    Registro metodos;
    OperacaoServidor operacao(metodos, true, "");
    PoolTrabalho a(1, 1), b(1, 2);
    operacao.DefinirFontes({&banco, {{"a", &a}, {"b", &b}}, nullptr, {}, {}, {}});

    auto pronto = [&] {
        std::promise<Resposta> p;
        std::function<void(Resposta&&)> responder = [&p](Resposta&& r) { p.set_value(std::move(r)); };
        Requisicao req{"GET", "/ready", "", {}, "127.0.0.1", 0};
        EXPECT_TRUE(operacao.Atender(req, responder));
        Resposta r = p.get_future().get();
        return std::make_pair(r.status, json::parse(r.corpo));
    };
    // each pool's thread held, then its queue filled
    std::promise<void> soltarA, soltarB;
    std::shared_future<void> fimA = soltarA.get_future().share(), fimB = soltarB.get_future().share();
    auto encher = [](PoolTrabalho& pool, std::shared_future<void> fim) {
        std::promise<void> dentro;
        ASSERT_TRUE(pool.Postar([&dentro, fim] { dentro.set_value(); fim.wait(); }));
        dentro.get_future().wait();
        while (pool.Postar([fim] { fim.wait(); })) {}
        ASSERT_EQ(pool.Fila(), pool.Capacidade());
    };
    EXPECT_EQ(pronto().first, 200);
    encher(a, fimA);
    EXPECT_EQ(pronto().first, 200);  // b still takes calls
    encher(b, fimB);
    auto [status, corpo] = pronto();
    EXPECT_EQ(status, 503);
    EXPECT_EQ(corpo.at("pronto"), false);
    EXPECT_EQ(corpo.at("motivo"), "todas as filas de trabalho estão cheias");
    soltarA.set_value();
    for (int i = 0; i < 500 && a.Fila() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pronto().first, 200);
    soltarB.set_value();
}

}  // namespace
}  // namespace orvalis
