// The TL1 reply framer and reader on the bytes a management server sends. Besides not crashing,
// the framer fed piece by piece (as the socket delivers) must frame what it frames at once.
#include "apoio.hpp"
#include "drivers/tl1/resposta.hpp"

using namespace orvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider fdp(dados, tamanho);
    static const char* const kGatilhos[] = {"", "ONUID", "SLOTNO", "NAME"};
    const std::string gatilho = kGatilhos[fdp.ConsumeIntegralInRange<int>(0, 3)];
    const std::string ctag = fdp.ConsumeBool() ? "CTAG" : fdp.ConsumeRandomLengthString(8);
    const uint8_t passo = fdp.ConsumeIntegral<uint8_t>();
    const std::string texto = fdp.ConsumeRemainingBytesAsString();

    // A lone ";" at the end of what arrived closes the reply (it may come without a line end), so
    // the framer fed in pieces stops where a piece ends with it: it must frame what it took as
    // that text framed at once, and never miss an end the whole text has.
    tl1::Enquadrador e(ctag);
    const size_t tamanhoPedaco = passo % 17 + 1;
    for (size_t i = 0; i < texto.size() && !e.Completo(); i += tamanhoPedaco)
        e.Acrescentar(std::string_view(texto).substr(i, tamanhoPedaco));
    const tl1::Quadro pedacos = e.Resultado();
    const tl1::Quadro tomado = tl1::EnquadrarResposta(e.Texto(), ctag);
    ORVALIS_EXIGIR(pedacos.Completo == tomado.Completo && pedacos.Linhas == tomado.Linhas,
                   "framing in pieces of %zu differs from framing at once", tamanhoPedaco);
    ORVALIS_EXIGIR(pedacos.Completo || !tl1::EnquadrarResposta(texto, ctag).Completo,
                   "the end of the reply was missed in pieces of %zu", tamanhoPedaco);

    tl1::Resposta r = tl1::LerResposta(texto, gatilho, ctag);
    (void)tl1::LinhaEaddEndesc(r.Linhas);
    (void)tl1::CtagDoComando(texto);
    return 0;
}
