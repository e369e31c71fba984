// Session ids and keys: random version-4 GUIDs, upper case, never repeated, also across the
// refills of the per-thread reserve of random bytes.
#include "servidor/rpc/container.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace orvalis {
namespace {

bool FormaDeGuid(const std::string& g) {
    if (g.size() != 36) return false;
    for (size_t i = 0; i < g.size(); ++i) {
        const bool traco = i == 8 || i == 13 || i == 18 || i == 23;
        if (traco != (g[i] == '-')) return false;
        if (!traco && !((g[i] >= '0' && g[i] <= '9') || (g[i] >= 'A' && g[i] <= 'F'))) return false;
    }
    return g[14] == '4' && (g[19] == '8' || g[19] == '9' || g[19] == 'A' || g[19] == 'B');
}

TEST(Guid, RandomVersion4InUpperCaseAndNeverRepeatedAcrossThreads) {
    std::set<std::string> vistos;
    std::mutex m;
    std::vector<std::thread> ts;
    for (int t = 0; t < 3; ++t)
        ts.emplace_back([&] {
            std::vector<std::string> meus;
            for (int i = 0; i < 700; ++i) meus.push_back(NovoGuid());  // several refills of the reserve
            std::lock_guard lk(m);
            for (auto& g : meus) {
                EXPECT_TRUE(FormaDeGuid(g)) << g;
                EXPECT_TRUE(vistos.insert(g).second) << "repeated " << g;
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(vistos.size(), 2100u);
}

}  // namespace
}  // namespace orvalis
