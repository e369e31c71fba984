// The workers' pool: a bounded queue that refuses work when full and finishes what it took.
#include "servidor/rpc/pool_trabalho.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace orvalis {
namespace {

TEST(PoolTrabalho, RefusesWhenTheQueueIsFullAndRunsWhatItTook) {
    std::atomic<int> feitas{0};
    std::promise<void> comecou, liberar;
    auto liberada = liberar.get_future().share();
    {
        PoolTrabalho pool(1, 2);
        ASSERT_TRUE(pool.Postar([&] {
            comecou.set_value();
            liberada.wait();
            ++feitas;
        }));
        comecou.get_future().wait();  // the only thread is busy: what follows waits in the queue
        EXPECT_TRUE(pool.Postar([&] { ++feitas; }));
        EXPECT_TRUE(pool.Postar([&] { ++feitas; }));
        EXPECT_FALSE(pool.Postar([&] { feitas += 100; }));
        liberar.set_value();
        pool.Parar();
        EXPECT_FALSE(pool.Postar([&] { feitas += 100; }));  // a stopped pool takes nothing
    }
    EXPECT_EQ(feitas, 3);
}

}  // namespace
}  // namespace orvalis
