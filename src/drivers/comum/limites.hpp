#pragma once
// How much of a device's reply a driver session keeps. A device (or something posing as one)
// that never stops sending would otherwise fill the memory: past the limit the command fails,
// the connection is closed (the rest of that reply would be read as the next one's) and the
// next command opens a new one.
#include <atomic>
#include <cstddef>

namespace orvalis {

// [dispositivos] max_resposta_bytes: far above the largest listing an OLT prints (a few MB).
inline constexpr size_t kLimiteRespostaPadrao = 64u << 20;

inline std::atomic<size_t>& LimiteRespostaGlobal() {
    static std::atomic<size_t> limite{kLimiteRespostaPadrao};
    return limite;
}
// The limit new sessions start with; set once at start from the parameter file.
inline size_t LimiteRespostaDispositivo() { return LimiteRespostaGlobal().load(std::memory_order_relaxed); }
inline void DefinirLimiteRespostaDispositivo(size_t bytes) {
    LimiteRespostaGlobal().store(bytes ? bytes : kLimiteRespostaPadrao, std::memory_order_relaxed);
}

}  // namespace orvalis
