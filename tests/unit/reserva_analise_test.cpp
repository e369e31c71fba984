// The shared budget of body bytes parsed at once: what fits is taken and given back, the excess
// is refused with 503, and a body alone is always parsed, however large.
#include "servidor/rpc/reserva_analise.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace orvalis {
namespace {

int StatusDaReserva(std::atomic<size_t>& total, size_t maximo, size_t bytes) {
    try {
        ReservaAnalise r(total, maximo, bytes);
        return 200;
    } catch (const ErroChamada& e) {
        return e.status;
    }
}

TEST(ReservaAnalise, RefusesTheExcessAndGivesBackWhatItHeld) {
    std::atomic<size_t> total{0};
    {
        ReservaAnalise a(total, 1000, 600);
        EXPECT_EQ(total.load(), 600u);
        EXPECT_EQ(StatusDaReserva(total, 1000, 400), 200);  // fits exactly
        EXPECT_EQ(StatusDaReserva(total, 1000, 401), 503);
        std::optional<ReservaAnalise> b;
        b.emplace(total, 1000, 300);
        EXPECT_EQ(StatusDaReserva(total, 1000, 101), 503);
        b.reset();
        EXPECT_EQ(total.load(), 600u);  // a refusal takes nothing, a release gives all back
    }
    EXPECT_EQ(total.load(), 0u);
    // alone, a body over the whole budget is still parsed (the body limit bounds it)
    EXPECT_EQ(StatusDaReserva(total, 1000, 5000), 200);
    EXPECT_EQ(total.load(), 0u);
}

}  // namespace
}  // namespace orvalis
