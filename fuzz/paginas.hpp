#pragma once
// The code pages the codec targets choose from: the OLTs' and routers' usual single-byte ones,
// UTF-8, and multi-byte ones whose trailing bytes fall in the ASCII range.
#include "apoio.hpp"
#include "common/codepage.hpp"

namespace orvalis::fuzz {

inline const CodePage& EscolherPagina(FuzzedDataProvider& fdp) {
    static const CodePage kPaginas[] = {CodePage("WINDOWS-1252"), CodePage("ISO-8859-1"), CodePage("UTF-8"),
                                         CodePage("CP850"), CodePage("GBK"), CodePage("SHIFT_JIS")};
    return kPaginas[fdp.ConsumeIntegralInRange<size_t>(0, std::size(kPaginas) - 1)];
}

}  // namespace orvalis::fuzz
