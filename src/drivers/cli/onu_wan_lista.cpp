/*
 * Parses the OLT's WAN listing, in which each connection is a block of several lines made of
 * labels and values. A line with both "ID:" and "NAME:" opens a block, and the lines after it are
 * read by their distance from that one. Each line is split into pieces, and values are picked by
 * piece number; the connection type and address mode decide which further lines are read. The
 * fields gather in a map by column name and become a table row only once the whole block has been
 * read. A block that breaks off ends the parsing, keeping the rows before it.
 */
#include "drivers/cli/onu_wan_lista.hpp"

#include "common/texto.hpp"
#include "drivers/cli/funcoes.hpp"

#include <map>
#include <optional>

namespace orvalis::cli {

namespace {
using enum TipoCampo;
}

// The names here are the keys that `LeitorBloco` fills, so a renamed column has to change in both
// places. The last entry is the ordering column.
const FormaTabela kFormaWan{{{"id", Inteiro},
                             {"active", Booleano},
                             {"name", Texto, 60},
                             {"mode", Texto, 20},
                             {"type", Texto, 20},
                             {"auth", Texto, 20},
                             {"nat", Booleano},
                             {"qos", Booleano},
                             {"vlan", Inteiro},
                             {"wan_cos", Inteiro},
                             {"ports", Texto, 45},
                             {"pppoe_user", Texto, 45},
                             {"pppoe_senha", Texto, 45},
                             {"pppoe_servico", Texto, 45},
                             {"pppoe_proxy", Booleano},
                             {"pppoe_dial", Texto, 10},
                             {"ip", Texto, 30},
                             {"mask", Texto, 30},
                             {"gw", Texto, 30},
                             {"dns1", Texto, 30},
                             {"dns2", Texto, 30},
                             {"vlan_mode", Texto, 10},
                             {"translation_state", Booleano},
                             {"translation_value", Inteiro},
                             {"translation_cos", Inteiro},
                             {"qinq", Booleano},
                             {"qinq_cos", Inteiro},
                             {"tpid", Inteiro},
                             {"qinq_svlan", Inteiro}},
                            "id"};

std::vector<std::string> PecasWan(const std::string& linha) {
    // Starting with one empty piece keeps `back()` valid from the first character on.
    std::vector<std::string> pecas(1);
    for (char c : JuntarLinhas(linha)) {
        // Every separator starts a new piece, so "ID:1 NAME:x" gives "ID", "1", "NAME", "x": the
        // values sit at 2 and 4. Two separators in a row give an empty piece between them, which
        // keeps an absent value from shifting the later ones.
        if (c == ':' || c == ' ')
            pecas.emplace_back();
        else
            pecas.back() += c;
    }
    return pecas;
}

namespace {

// A TPID that does not read ends the parsing, as a block cut short does.
struct TpidInvalido {};

// Piece n (counted from 1) of a line; empty when the line is shorter.
std::string Peca(const std::vector<std::string>& pecas, size_t n) { return n <= pecas.size() ? pecas[n - 1] : std::string(); }

int32_t InteiroOu(const std::string& texto, int32_t padrao) {
    long long v = 0;
    // 3000000000 is a valid number but exceeds 32 bits, so it gives `padrao` as unreadable text
    // does.
    return ParaInteiro(texto, v) && v >= INT32_MIN && v <= INT32_MAX ? int32_t(v) : padrao;
}

// The text after "WAN_BAND_PORT:" (up to 100 characters); empty when the line lacks it.
std::string Portas(const std::string& linha) {
    // Searched as text instead of by piece number, because the port list may itself contain the
    // separators.
    static const std::string marca = "WAN_BAND_PORT:";
    size_t p = linha.find(marca);
    return p == std::string::npos ? std::string() : linha.substr(p + marca.size(), 100);
}

// Reads the block that starts at line `inicio`. The lines are borrowed and must outlive the
// reader, and `Ler` hands its map away, so one reader serves one block.
class LeitorBloco {
public:
    LeitorBloco(const LinhasSaida& linhas, size_t inicio) : linhas_(linhas), inicio_(inicio) {}

    // The fields of the block, by column name.
    std::map<std::string, orvalis::Valor> Ler() {
        auto l0 = Pecas(0);
        // Labels take the odd pieces and values the even ones. An unreadable id becomes 0, while
        // the numbers read with a default from the second line become -1.
        campos_["id"] = InteiroOu(Peca(l0, 2), 0);
        campos_["name"] = Peca(l0, 4);
        const std::string modo = Peca(l0, 6), tipo = Peca(l0, 8);
        campos_["mode"] = modo;
        campos_["type"] = tipo;
        campos_["nat"] = Peca(l0, 10) == "en";
        campos_["qos"] = Peca(l0, 12) == "en";

        auto l1 = Pecas(1);
        campos_["vlan_mode"] = Peca(l1, 2);
        campos_["vlan"] = InteiroOu(Peca(l1, 4), -1);
        campos_["wan_cos"] = InteiroOu(Peca(l1, 6), -1);
        campos_["translation_state"] = Peca(l1, 8) == "en";
        campos_["translation_value"] = InteiroOu(Peca(l1, 10), -1);
        campos_["translation_cos"] = InteiroOu(Peca(l1, 12), -1);
        campos_["qinq"] = Peca(l1, 14) == "en";
        // An absent TPID just leaves the field out; one that is present but unreadable or out of
        // range stops the whole parsing.
        if (auto tpid = Peca(l1, 16); !tpid.empty()) {
            long long v = 0;
            if (!ParaInteiro(tpid, v) || v < INT32_MIN || v > INT32_MAX) throw TpidInvalido{};
            campos_["tpid"] = int32_t(v);
        }
        campos_["qinq_svlan"] = InteiroOu(Peca(l1, 18), -1);
        campos_["qinq_cos"] = InteiroOu(Peca(l1, 20), -1);

        // These blocks have no address part, so their ports are on the fourth line, offset 3.
        if (tipo == "bridge" || modo == "other") campos_["ports"] = Portas(Linha(3));

        // Address fields only for a mode this block names itself: a block without one reads none.
        std::string endereco;
        if (tipo == "route" || modo == "inter") {
            const std::string& l2 = Linha(2);
            // The mode is recognised by its full mark, such as "ADDR_M:pppoe". When none is found,
            // `endereco` stays empty and the branches below are all skipped.
            for (const char* m : {"static", "pppoe", "dhcp"})
                if (Contem(l2, std::string("ADDR_M:") + m)) endereco = m;
            if (!endereco.empty()) campos_["auth"] = endereco;
        }
        if (endereco == "dhcp") {
            campos_["ports"] = Portas(Linha(3));
        } else if (endereco == "static") {
            // Static and PPPoE blocks use offset 3 for gateway and DNS or for the account, which
            // moves the ports down to offset 4; DHCP has no such line and keeps them at 3.
            auto l2 = Pecas(2), l3 = Pecas(3);
            campos_["ip"] = Peca(l2, 6);
            campos_["mask"] = Peca(l2, 8);
            campos_["gw"] = Peca(l3, 2);
            campos_["dns1"] = Peca(l3, 4);
            campos_["dns2"] = Peca(l3, 6);
            campos_["ports"] = Portas(Linha(4));
        } else if (endereco == "pppoe") {
            auto l2 = Pecas(2), l3 = Pecas(3);
            campos_["pppoe_proxy"] = Peca(l2, 4) == "en";
            campos_["pppoe_dial"] = Peca(l2, 6);
            campos_["pppoe_user"] = Peca(l3, 2);
            campos_["pppoe_senha"] = Peca(l3, 4);
            campos_["pppoe_servico"] = Peca(l3, 6);
            campos_["ports"] = Portas(Linha(4));
        }
        return std::move(campos_);
    }

private:
    const std::string& Linha(size_t deslocamento) const { return LinhaEm(linhas_, inicio_ + deslocamento); }
    std::vector<std::string> Pecas(size_t deslocamento) const { return PecasWan(Linha(deslocamento)); }

    const LinhasSaida& linhas_;
    size_t inicio_;
    std::map<std::string, orvalis::Valor> campos_;
};

}  // namespace

void LerListaWan(const LinhasSaida& linhas, Tabela& tabela) {
    // Offsets count lines, so a blank line inside a block would shift them all. The copy has to
    // live as long as the readers that refer to it.
    const LinhasSaida trabalho = SemLinhasVazias(linhas);
    // Both exceptions are swallowed outside the loop: the rows already added stay, and the blocks
    // after the broken one are not read.
    try {
        for (size_t i = 0; i < trabalho.size(); ++i) {
            // The index moves one line at a time; the other lines of a block are passed over here
            // because they lack the two marks.
            if (!Contem(trabalho[i], "ID:") || !Contem(trabalho[i], "NAME:")) continue;
            // The block is read in full before the row is added, so an exception leaves no
            // half-filled row behind.
            auto campos = LeitorBloco(trabalho, i).Ler();
            size_t r = tabela.Adicionar();
            // Only the fields this block supplied are set; a bridge connection, for example, sets
            // no address columns.
            for (auto& [coluna, valor] : campos) tabela.Definir(r, coluna, std::move(valor));
        }
    } catch (const SaidaIncompleta&) {
    } catch (const TpidInvalido&) {
    }
}

}  // namespace orvalis::cli
