#include "drivers/cli/voip_parsers.hpp"

#include "common/texto.hpp"
#include "drivers/cli/funcoes.hpp"

#include <algorithm>
#include <cstdint>

namespace orvalis::cli {

namespace {

// The table emptied of rows and columns, then given text columns of these names and sizes.
void Redefinir(Tabela& tabela, const std::vector<std::pair<const char*, int>>& colunas) {
    tabela = Tabela(tabela.Nome());
    for (const auto& [nome, tamanho] : colunas) tabela.AdicionarColuna(nome, TipoCampo::Texto, tamanho);
}

std::string SemPontoFinal(std::string valor) {
    if (!valor.empty() && valor.back() == '.') valor.pop_back();
    return valor;
}

std::string EspacosParaSublinhado(std::string chave) {
    std::replace(chave.begin(), chave.end(), ' ', '_');
    return chave;
}

void SubstituirTodos(std::string& texto, const std::string& de, const std::string& para) {
    for (size_t p = 0; (p = texto.find(de, p)) != std::string::npos; p += para.size()) texto.replace(p, de.size(), para);
}

bool EhChave(const std::string& peca) { return peca.size() >= 2 && peca.front() == '<' && peca.back() == '>'; }

// Calls `porChave(key, value)` for every key of a line of pieces, in order.
template <typename F>
void ParaCadaChave(const std::vector<std::string>& pecas, F&& porChave) {
    for (size_t i = 0; i < pecas.size(); ++i)
        if (EhChave(pecas[i])) porChave(pecas[i].substr(1, pecas[i].size() - 2), i + 1 < pecas.size() ? pecas[i + 1] : std::string());
}

}  // namespace

const SecaoNGN kSecaoUsuariosNGN{
    "!ngn user config",
    {"serv", "ph", "public_i", "public_s", "public_g", "pro", "usern", "sip_user_n", "sip_user_p", "user_in", "vid", "ip_m",
     "pppoeu", "passw", "phone", "dhcp_opt", "service_cos", "cus", "pots", "sv", "dhcp_v", "dom", "public_gate", "public_ip"},
    {"servicename", "telephoneno", "publicip", "subnet", "gateway", "protocol_portno", "the_endpoint_user_name",
     "the_sip_user_name", "the_sip_password", "index", "vid", "ip_mode", "pppoeuser", "pppoepassword", "telephoneno2",
     "dhcp_option60", "service_cos", "customer_cos", "potsqinqstate", "svlanid", "dhcp_value", "domainname", "gateway",
     "publicip"}};
const SecaoNGN kSecaoUplinkDHCP{"!ngn uplink dhcp config",
                                {"slot", "pon", "onu", "dhcp", "dhcp_option60"},
                                {"slot", "pon", "onu", "dhcp", "dhcp_option60"}};
const SecaoNGN kSecaoUplinkPPPoE{"!ngn pppoe config",
                                 {"slot", "pon", "onu", "pppoe", "name", "password"},
                                 {"slot", "pon", "onu", "pppoe", "name", "password"}};

std::string TextoDasLinhas(const std::vector<std::string>& linhas) {
    std::string texto;
    for (const auto& l : linhas) texto += l + "\r\n";
    return texto;
}

bool TemSecao(const std::vector<std::string>& linhas, const SecaoNGN& secao) {
    std::string texto = TextoDasLinhas(linhas);
    return Contem(texto, secao.marcador) && Contem(texto, secao.marcador + " end");
}

std::vector<std::vector<std::string>> PecasDaSecao(const std::vector<std::string>& linhas, const SecaoNGN& secao,
                                                   bool semVersaoIP) {
    std::vector<std::string> corpo = linhas;
    FiltrarSecao(corpo, secao.marcador);
    std::string texto = TextoDasLinhas(corpo);
    if (semVersaoIP) {
        SubstituirTodos(texto, " ipv4 ", " ");
        SubstituirTodos(texto, " ipv6 ", " ");
    }
    texto = MarcarPalavras(texto, secao.palavras, secao.rotulos);
    std::vector<std::vector<std::string>> resultado;
    for (const auto& linha : Linhas(texto)) {
        std::vector<std::string> pecas;
        for (size_t inicio = 0;;) {
            size_t fim = linha.find("^@", inicio);
            pecas.emplace_back(Aparar(std::string_view(linha).substr(inicio, fim == std::string::npos ? fim : fim - inicio)));
            if (fim == std::string::npos) break;
            inicio = fim + 2;
        }
        resultado.push_back(std::move(pecas));
    }
    return resultado;
}

void LerUsuariosNGN(const std::vector<std::string>& linhas, Tabela& tabela) {
    Redefinir(tabela, {{"index", 30},
                       {"servicename", 30},
                       {"telephoneno", 30},
                       {"publicip", 60},
                       {"subnet", 30},
                       {"gateway", 60},
                       {"endpoint_domain_name", 30},
                       {"protocol_portno", 30},
                       {"the_endpoint_user_name", 30},
                       {"the_sip_user_name", 30},
                       {"the_sip_password", 30},
                       {"vid", 30},
                       {"ip_mode", 30},
                       {"dhcp dhcp_option60", 30},
                       {"pppoeuser", 30},
                       {"pppoepassword", 30},
                       {"dhcp_option60", 30},
                       {"service_cos", 30},
                       {"customer_cos", 30},
                       {"potsqinqstate", 30},
                       {"svlanid", 30},
                       {"dhcp_value", 30},
                       {"domainname", 30}});
    std::optional<size_t> pendente;       // the row being filled
    std::optional<long long> lembrado;    // the user number of the row last started
    for (const auto& pecas : PecasDaSecao(linhas, kSecaoUsuariosNGN, true)) {
        // the user number closes every line of a user ("user_in N")
        long long numeroLinha = -1;
        if (!ParaInteiro(pecas.back(), numeroLinha)) numeroLinha = -1;
        auto iniciar = [&] {
            pendente = tabela.Adicionar();
            lembrado = numeroLinha;
        };
        ParaCadaChave(pecas, [&](std::string chave, const std::string& valor) {
            if (chave == "servicename") {
                // the saved line writes the service name and the service COS with the same keyword
                if (pendente) {
                    chave = "service_cos";
                } else {
                    iniciar();
                }
            } else if (chave == "telephoneno2") {
                // the SIP port line of a user: it completes the row of the same user number
                chave = "telephoneno";
                if (lembrado == numeroLinha && tabela.Linhas() > 0)
                    pendente = tabela.Linhas() - 1;
                else
                    iniciar();
            } else if (chave == "publicip" && pendente && Contem(valor, "/")) {
                size_t barra = valor.find('/');
                tabela.Definir(*pendente, "publicip", valor.substr(0, barra));
                tabela.Definir(*pendente, "subnet", ConverterMascara(valor.substr(barra + 1)));
                return;
            }
            if (!pendente) return;
            tabela.Definir(*pendente, chave, valor);
            if (chave == "index") pendente.reset();
        });
    }
    tabela.Ordenar("index");
}

void LerUplinksNGN(const std::vector<std::string>& linhas, const SecaoNGN& secao, Tabela& tabela) {
    std::vector<std::pair<const char*, int>> colunas;
    for (const auto& rotulo : secao.rotulos) colunas.emplace_back(rotulo.c_str(), 30);
    Redefinir(tabela, colunas);
    std::optional<size_t> pendente;
    for (const auto& pecas : PecasDaSecao(linhas, secao, false)) {
        ParaCadaChave(pecas, [&](const std::string& chave, const std::string& valor) {
            if (chave == "slot") pendente = tabela.Adicionar();
            if (pendente) tabela.Definir(*pendente, chave, valor);
        });
    }
    tabela.Ordenar("slot");
}

std::optional<std::pair<std::string, std::string>> ChaveValor(const std::string& linha) {
    auto partes = Dividir(linha, ':');
    if (partes.size() != 2) return std::nullopt;
    return std::make_pair(std::string(Aparar(partes[0])), std::string(Aparar(partes[1])));
}

void LerInterfacesNGN(const std::vector<std::string>& linhas, Tabela& tabela) {
    Redefinir(tabela, {{"index", 30},
                       {"servicename", 30},
                       {"protocaltype", 30},
                       {"keepalive", 30},
                       {"masterdns", 60},
                       {"slavedns", 60},
                       {"dhcp", 30},
                       {"sipregaddr", 30},
                       {"sipregport", 30},
                       {"sipproxyaddr", 30},
                       {"sipproxyport", 30},
                       {"sipexpires", 30},
                       {"mgc1ip", 30},
                       {"mgc1port", 30},
                       {"mgc2ip", 30},
                       {"mgc2port", 30},
                       {"mgc3ip", 30},
                       {"mgc3port", 30}});
    std::optional<size_t> pendente;
    int dnsNoBloco = 0;
    for (const auto& linha : linhas) {
        auto kv = ChaveValor(linha);
        if (!kv) continue;
        auto [chave, valor] = *kv;
        chave = Contem(chave, "the index of the ngn interface") ? "index" : EspacosParaSublinhado(chave);
        if (chave == "type" || chave == "prefix") continue;
        if (chave == "index") {
            pendente = tabela.Adicionar();
            dnsNoBloco = 0;
            tabela.Definir(*pendente, "index", std::string(Aparar(valor.substr(0, valor.find('(')))));
        } else if (chave == "ipContent") {
            // the first address of a block is the master DNS server, the second the slave
            if (pendente && dnsNoBloco < 2) tabela.Definir(*pendente, dnsNoBloco == 0 ? "masterdns" : "slavedns", valor);
            ++dnsNoBloco;
        } else if (pendente) {
            tabela.Definir(*pendente, chave, SemPontoFinal(valor));
        }
    }
    tabela.Ordenar("index");
}

void LerUsuarioNGN(const std::vector<std::string>& linhas, Tabela& tabela) {
    Redefinir(tabela, {{"index", 30},
                       {"servicename", 30},
                       {"telephoneno", 30},
                       {"publicip", 30},
                       {"subnet", 30},
                       {"gateway", 30},
                       {"endpoint_domain_name", 30},
                       {"protocol_portno", 30},
                       {"the_endpoint_user_name", 30},
                       {"the_sip_user_name", 30},
                       {"the_sip_password", 30}});
    std::optional<size_t> pendente;
    for (const auto& linha : linhas) {
        auto kv = ChaveValor(linha);
        if (!kv) continue;
        auto [chave, valor] = *kv;
        chave = Contem(chave, "the index of the ngn user") ? "index" : EspacosParaSublinhado(chave);
        if (chave == "index") pendente = tabela.Adicionar();
        if (pendente) tabela.Definir(*pendente, chave, valor);
    }
    tabela.Ordenar("index");
}

void LerPortasVoz(const std::vector<std::string>& linhas, Tabela& tabela) {
    Redefinir(tabela, {{"port", 30},        {"phonenum", 30},      {"vlan_id", 30},       {"code_mode", 30},
                       {"fax_mode", 30},    {"slienceSp", 30},     {"echo_cancel", 30},   {"input_gain", 30},
                       {"output_gain", 30}, {"dtmf_mode", 30},     {"heartbeat", 30},     {"potsqinqstate", 30},
                       {"service_cos", 30}, {"customer_cos", 30},  {"bind_type", 30},     {"bind_adv_profile_id", 30},
                       {"fax_control_mode", 30}, {"port_activation", 30}, {"rms_state", 30}});
    // pairs the OLT prints side by side: the line is cut before the second word
    static const std::pair<const char*, const char*> kLadoALado[] = {
        {"port", "phonenum"}, {"vlan", "code"}, {"fax", "slienceSp"}, {"echo", "input"}, {"output", "dtmf"}};
    std::vector<std::string> trabalho;
    for (const auto& linha : linhas) {
        bool dividida = false;
        for (const auto& [primeira, segunda] : kLadoALado)
            if ((dividida = DividirNoMarcador(trabalho, linha, primeira, segunda))) break;
        if (!dividida) trabalho.push_back(linha);
    }
    std::optional<size_t> pendente;
    for (const auto& linha : trabalho) {
        auto kv = ChaveValor(linha);
        if (!kv) continue;
        std::string chave = EspacosParaSublinhado(kv->first);
        if (chave == "port") {
            pendente = tabela.Adicionar();
            tabela.Definir(*pendente, "port", kv->second);
        } else if (pendente) {
            tabela.Definir(*pendente, chave, SemPontoFinal(kv->second));
        }
    }
    tabela.Ordenar("port");
}

std::optional<int> UsuarioDoTelefone(const Tabela& usuarios, long long telefone) {
    for (const char* coluna : {"telephoneno", "index"})
        for (size_t i = 0; i < usuarios.Linhas(); ++i) {
            long long n, indice;
            if (ParaInteiro(usuarios.Texto(i, coluna), n) && n == telefone && ParaInteiro(usuarios.Texto(i, "index"), indice) &&
                indice >= 0 && indice <= INT32_MAX)
                return int(indice);
        }
    return std::nullopt;
}

std::optional<std::string> RelatorioChamada(const std::vector<std::string>& linhas) {
    if (!Contem(TextoDasLinhas(linhas), "status:")) return std::nullopt;
    std::string r;
    for (size_t i = 1; i + 1 < linhas.size(); ++i) r += linhas[i] + "\r\n";
    return r;
}

int ProximoNumeroTelefone(std::vector<long long> emUso) {
    std::sort(emUso.begin(), emUso.end());
    long long anterior = 1;
    for (long long n : emUso) {
        if (n - anterior > 1) return int(n - 1);
        anterior = n;
    }
    return emUso.empty() ? 1 : int(anterior + 1);
}

}  // namespace orvalis::cli
