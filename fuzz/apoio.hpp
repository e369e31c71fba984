#pragma once
// What the fuzz targets share: the libFuzzer entry point's signature and a check that stops the
// run (a finding) when a property of a codec does not hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#define ORVALIS_EXIGIR(condicao, ...)                                     \
    do {                                                                  \
        if (!(condicao)) {                                                \
            std::fprintf(stderr, "Propriedade violada: %s\n", #condicao); \
            std::fprintf(stderr, __VA_ARGS__);                            \
            std::fputc('\n', stderr);                                     \
            std::abort();                                                 \
        }                                                                 \
    } while (0)

namespace orvalis::fuzz {

inline std::string_view Texto(const uint8_t* dados, size_t tamanho) {
    return {reinterpret_cast<const char*>(dados), tamanho};
}

}  // namespace orvalis::fuzz
