// The leak check of a run's end: what the last process of a service holds most of the last third
// of its life against the most it held in the first third. A moment of work in the last third (a
// collector cycle's walks on threads of their own) is no leak; what stays taken is.
#include "rede/relatorio.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orvalis::rede {
namespace {

struct Caso {
    const char* nome;
    // the sample at second i of a 90-sample life: resident MB, descriptors, threads
    std::function<Amostra(int i)> amostra;
    const char* cresceu;  // the part of the answer expected, "" for none
};

Amostra Em(int i, double rss, int fds, int threads, int pid = 100) { return {double(i), "coletor", pid, rss, fds, threads}; }

TEST(Crescimento, OnlyWhatStaysTakenInTheLastThirdIsALeak) {
    const Caso casos[] = {
        {"steady", [](int i) { return Em(i, 40, 96, 6); }, ""},
        {"a moment of many threads in the last third", [](int i) { return Em(i, 40, 96, i == 75 ? 23 : 6); }, ""},
        {"a moment of many descriptors in the last third", [](int i) { return Em(i, 40, i == 80 || i == 81 ? 140 : 96, 6); }, ""},
        {"warming up in the first third, then flat", [](int i) { return Em(i, i < 20 ? 30 + 25 * i : 530, 96, 6); }, ""},
        {"threads that stay", [](int i) { return Em(i, 40, 96, i < 45 ? 6 : 30); }, "threads 6 -> 30"},
        {"descriptors that stay", [](int i) { return Em(i, 40, 96 + i, 6); }, "descritores"},
        {"memory that keeps growing", [](int i) { return Em(i, 40 + 3 * i, 96, 6); }, "memória residente"},
        {"an earlier process's samples are not this one's",
         [](int i) { return i < 30 ? Em(i, 40, 96, 6, 99) : Em(i, 40, 96, 30); }, ""},
        {"a life too short to tell", [](int i) { return i < 70 ? Em(i, 40, 96, 6, 99) : Em(i, 40 + 50 * i, 96, 6); }, ""},
    };
    for (const Caso& c : casos) {
        Diario diario;
        for (int i = 0; i < 90; ++i) diario.Amostrar(c.amostra(i));
        const std::string r = Crescimento(diario, "coletor");
        if (*c.cresceu == '\0') EXPECT_EQ(r, "") << c.nome;
        else EXPECT_NE(r.find(c.cresceu), std::string::npos) << c.nome << ": " << r;
    }
}

}  // namespace
}  // namespace orvalis::rede
