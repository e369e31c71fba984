// The RouterOS sentence decoder on the bytes a router sends: the login replies, tagged and
// untagged sentences, length prefixes of every size, arriving in pieces of any size.
#include "apoio.hpp"
#include "drivers/comum/valor_recusado.hpp"
#include "drivers/routeros/ros_api.hpp"

#include <deque>
#include <memory>

using namespace orvalis;

namespace {

// Hands out the fuzzed bytes in pieces; once they are gone, nothing more arrives.
class Roteiro : public Transporte {
public:
    std::deque<std::string> pedacos;
    bool Conectar(const Destino&, std::string&) override { return true; }
    bool Enviar(std::string_view) override { return true; }
    Leitura Receber(std::string& destino, int) override {
        if (pedacos.empty()) return Leitura::TempoEsgotado;
        destino += pedacos.front();
        pedacos.pop_front();
        return destino.empty() ? Leitura::Fechado : Leitura::Ok;
    }
    void Fechar() override {}
    bool Conectado() const override { return true; }
    const std::string& UltimoErro() const override { return erro_; }

private:
    std::string erro_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider fdp(dados, tamanho);
    auto roteiro = std::make_unique<Roteiro>();
    const size_t pedaco = fdp.ConsumeIntegralInRange<size_t>(1, 64);
    const std::string bytes = fdp.ConsumeRemainingBytesAsString();
    for (size_t i = 0; i < bytes.size(); i += pedaco) roteiro->pedacos.push_back(bytes.substr(i, pedaco));

    routeros::TRosApiClient cliente(std::move(roteiro));
    cliente.Timeout = 0;
    cliente.LimitePalavra = 1 << 16;
    try {
        if (!cliente.Connect("rb", "admin", "s3nha", "8728")) return 0;
        auto r = cliente.Query({"/interface/print"}, false);
        for (int i = 0; i < 8 && r->GetOne(false); ++i) {
            (void)r->ValueByName("name");
            (void)r->Values();
        }
        auto todos = cliente.Query({"/ppp/active/print"}, true);
        for (; !todos->Eof(); todos->Next()) (void)todos->ValueByName("address");
    } catch (const routeros::ErroRos&) {
    } catch (const ErroValor&) {
    }
    return 0;
}
