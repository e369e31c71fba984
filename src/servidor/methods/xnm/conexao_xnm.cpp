/*
 * Leads from a management server's row in the system database to an open session on that server's
 * own database. LerDestinoXNM reads the row, picks the engine and builds the connection string,
 * time limits included; ConexaoXNM::Conectar then needs nothing but that result. Keeping the two
 * steps apart lets the caller give back its system database lease in between, which Conectar and
 * TestarConexao check before they wait on the remote side.
 */
#include "servidor/methods/xnm/conexao_xnm.hpp"

#include "common/cifra.hpp"
#include "common/texto.hpp"
#include "sql/sistema.hpp"

#include <soci/soci.h>

namespace orvalis {

std::string ValorOdbc(std::string_view valor) {
    std::string r = "{";
    for (char c : valor) {
        r += c;
        // Doubling keeps the value from ending early: a}b comes out as {a}}b}.
        if (c == '}') r += '}';
    }
    return r + "}";
}

std::string ConexaoInformix(std::string_view modelo, const std::string& servidor, const std::string& usuario,
                            const std::string& senha) {
    const std::pair<std::string_view, const std::string*> campos[] = {
        {"{servidor}", &servidor}, {"{usuario}", &usuario}, {"{senha}", &senha}};
    std::string r;
    // A single pass over the template. Inserted values go straight to r and are not scanned again,
    // so a password that contains the text {usuario} stays as it is.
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
        // A brace that opens none of the three marks is copied like any other character.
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

TemposBanco TemposXNM(const Configuracao& config) {
    TemposBanco t;
    t.conectar = int(config.xnmConectarS);
    t.consulta = int(config.xnmConsultaS);
    t.escrita = int(config.xnmConsultaS);
    return t;
}

std::optional<DestinoXNM> LerDestinoXNM(soci::session& sistema, const Configuracao& config, int idServidor, std::string& Erro) {
    Tabela s = Consultar(sistema, std::string(sql::sistema::xnm::servidor_xnm), {idServidor});
    if (s.Vazia()) {
        Erro = "Registro não localizado!";
        return std::nullopt;
    }
    const auto tipo = TipoDoServidor(s.Texto(0, "TIPO_SERVIDOR"));
    if (!tipo) {
        Erro = "Tipo de servidor não suportado!";
        return std::nullopt;
    }
    DestinoXNM d;
    d.tipo = *tipo;
    const TemposBanco tempos = TemposXNM(config);
    if (*tipo == TipoBancoXNM::Informix) {
        // The row's HOST is not used: the Informix server name locates the database.
        d.backend = "odbc";
        d.conexao = ConexaoOdbcComTempos(ConexaoInformix(config.informixOdbc, s.Texto(0, "INFORMIX_SERVER"), s.Texto(0, "INFORMIX_LOGIN"),
                                                         DecifrarSenha(s.Texto(0, "INFORMIX_SENHA"))),
                                         tempos);
    } else {
        d.backend = "mysql";
        d.conexao = ConexaoMySql(s.Texto(0, "UNM_HOST"), int(s.Inteiro(0, "UNM_PORTA")), s.Texto(0, "UNM_LOGIN"),
                                 DecifrarSenha(s.Texto(0, "UNM_SENHA")), {}, tempos);
    }
    return d;
}

void ConexaoXNM::Fechar() {
    sessao_.reset();
    conexao_.clear();
}

bool ConexaoXNM::Conectar(const DestinoXNM& destino, std::string& Erro) {
    // The string carries the address, the credentials and the time limits, so a change in one of
    // them makes the comparison fail and a new session is opened.
    if (sessao_ && destino.conexao == conexao_ && tipo_ == destino.tipo) return true;
    // The old session goes first: after a failed attempt the object is closed, not still attached
    // to the previous server.
    Fechar();
    ConferirSemLeaseBanco();
    try {
        sessao_ = AbrirSessao(destino.backend, destino.conexao);
    } catch (const soci::soci_error& e) {
        Erro = e.get_error_message();
        return false;
    }
    // Recorded only once the session is open, so a failed attempt leaves no string that a later
    // call could match.
    conexao_ = destino.conexao;
    tipo_ = destino.tipo;
    return true;
}

Tabela ComTipos(const Tabela& t, std::initializer_list<std::pair<std::string_view, TipoCampo>> tipos) {
    Tabela r(t.Nome());
    for (const Coluna& c : t.Colunas()) {
        TipoCampo tipo = c.tipo;
        // The search runs to the end of the list: if a name is given twice, the last type wins.
        for (const auto& [nome, novo] : tipos)
            if (IgualSemCaixa(nome, c.nome)) tipo = novo;
        r.AdicionarColuna(c.nome, tipo, c.tamanho);
    }
    for (size_t l = 0; l < t.Linhas(); ++l) {
        const size_t n = r.Adicionar();
        for (size_t c = 0; c < t.Colunas().size(); ++c) {
            auto v = ConverterValor(t.Obter(l, c), r.Colunas()[c].tipo);
            // A failed conversion writes nothing, which leaves the cell with the null a new row
            // starts with.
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
    ConferirSemLeaseBanco();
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
