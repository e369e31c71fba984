#pragma once
// How many times a text appears in another (log lines, commands a simulator received).
#include <string>

namespace orvalis::teste {

inline size_t Contar(const std::string& texto, const std::string& parte) {
    size_t n = 0;
    for (size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
    return n;
}

}  // namespace orvalis::teste
