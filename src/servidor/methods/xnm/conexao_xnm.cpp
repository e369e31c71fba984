#include "servidor/methods/xnm/conexao_xnm.hpp"

#include "common/cifra.hpp"
#include "common/log.hpp"
#include "common/texto.hpp"
#include "sql/sistema.hpp"

#include <soci/soci.h>

namespace orvalis {

std::string ValorOdbc(std::string_view valor) {
    std::string r = "{";
    for (char c : valor) {
        r += c;
        if (c == '}') r += '}';
    }
    return r + "}";
}

std::string ConexaoInformix(std::string_view modelo, const std::string& servidor, const std::string& usuario,
                            const std::string& senha) {
    const std::pair<std::string_view, const std::string*> campos[] = {
        {"{servidor}", &servidor}, {"{usuario}", &usuario}, {"{senha}", &senha}};
    std::string r;
    for (size_t i = 0; i < modelo.size();) {
        bool trocado = false;
        for (const auto& [marca, valor] : campos) {
            if (modelo.substr(i, marca.size()) == marca) {
                r += ValorOdbc(*valor);
                i += marca.size();
                trocado = true;
                break;
            }
        }
        if (!trocado) r += modelo[i++];
    }
    return r;
}

std::optional<TipoBancoXNM> TipoDoServidor(std::string_view tipoServidor) {
    if (tipoServidor == "ANM") return TipoBancoXNM::Informix;
    if (tipoServidor == "UNM") return TipoBancoXNM::MySQL;
    return std::nullopt;
}

std::string getTipoServidor(soci::session& sistema, int idServidor) {
    Tabela t = Consultar(sistema, std::string(sql::sistema::xnm::tipo_servidor), {idServidor});
    return t.Vazia() ? std::string() : t.Texto(0, "TIPO_SERVIDOR");
}

void ConexaoXNM::Fechar() {
    sessao_.reset();
    conexao_.clear();
}

bool ConexaoXNM::Conectar(soci::session& sistema, std::string_view modeloOdbc, int idServidor, std::string& Erro) {
    try {
        Tabela s = Consultar(sistema, std::string(sql::sistema::xnm::servidor_xnm), {idServidor});
        if (s.Vazia()) {
            Erro = "Registro não localizado!";
            return false;
        }
        const std::string nomeTipo = s.Texto(0, "TIPO_SERVIDOR");
        const auto tipo = TipoDoServidor(nomeTipo);
        if (!tipo) {
            // A connection left from another server must not answer for this one.
            Fechar();
            Erro = "Tipo de servidor não suportado!";
            return false;
        }
        std::string conexao, backend;
        if (*tipo == TipoBancoXNM::Informix) {
            // The row's HOST is not used: the Informix server name locates the database.
            backend = "odbc";
            conexao = ConexaoInformix(modeloOdbc, s.Texto(0, "INFORMIX_SERVER"), s.Texto(0, "INFORMIX_LOGIN"),
                                      DecifrarSenha(s.Texto(0, "INFORMIX_SENHA")));
        } else {
            backend = "mysql";
            conexao = ConexaoMySql(s.Texto(0, "UNM_HOST"), int(s.Inteiro(0, "UNM_PORTA")), s.Texto(0, "UNM_LOGIN"),
                                   DecifrarSenha(s.Texto(0, "UNM_SENHA")));
        }
        if (sessao_ && conexao == conexao_ && tipo_ == *tipo) return true;
        Fechar();
        try {
            sessao_ = AbrirSessao(backend, conexao);
        } catch (const soci::soci_error& e) {
            Erro = e.get_error_message();
            return false;
        }
        conexao_ = std::move(conexao);
        tipo_ = *tipo;
        return true;
    } catch (const std::exception& e) {
        Fechar();
        Erro = "Erro ao conectar banco de dados XNM";
        SalvarLog(std::string("Erro [ConectaBancoXNM]: ") + MensagemErro(e));
        return false;
    }
}

Tabela ComTipos(const Tabela& t, std::initializer_list<std::pair<std::string_view, TipoCampo>> tipos) {
    Tabela r(t.Nome());
    for (const Coluna& c : t.Colunas()) {
        TipoCampo tipo = c.tipo;
        for (const auto& [nome, novo] : tipos)
            if (IgualSemCaixa(nome, c.nome)) tipo = novo;
        r.AdicionarColuna(c.nome, tipo, c.tamanho);
    }
    for (size_t l = 0; l < t.Linhas(); ++l) {
        const size_t n = r.Adicionar();
        for (size_t c = 0; c < t.Colunas().size(); ++c) {
            auto v = ConverterValor(t.Obter(l, c), r.Colunas()[c].tipo);
            if (v) r.Definir(n, c, std::move(*v));
        }
    }
    return r;
}

std::string MensagemErro(const std::exception& e) {
    if (auto* banco = dynamic_cast<const soci::soci_error*>(&e)) return banco->get_error_message();
    return e.what();
}

bool TestarConexao(std::string_view backend, const std::string& conexao, std::string& Erro) {
    try {
        auto s = AbrirSessao(backend, conexao);
        s->close();
        return true;
    } catch (const soci::soci_error& e) {
        Erro = e.get_error_message();
        return false;
    }
}

}  // namespace orvalis
