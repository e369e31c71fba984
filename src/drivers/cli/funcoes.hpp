#pragma once
// The small text functions the command-line parsers share. Positions count from 1; trimming
// removes leading and trailing characters of code 32 or lower.
#include <set>
#include <string>
#include <vector>

namespace orvalis::cli {

std::string JuntarLinhas(const std::string& texto);
std::string TextoEntre(const std::string& texto, const std::string& inicio, const std::string& fim);
std::string ValorDepoisDoisPontos(const std::string& texto);
std::string FiltrarCaracteres(const std::string& texto, const std::string& conjunto);
std::string RemoverEspacosDuplos(std::string texto);
void FiltrarSecao(std::vector<std::string>& linhas, const std::string& marcador);
std::string MarcarPalavras(std::string texto, const std::vector<std::string>& palavras, const std::vector<std::string>& rotulos);
bool DividirNoMarcador(std::vector<std::string>& linhas, const std::string& texto, const std::string& obrigatorio,
                       const std::string& marcador);
std::string ConverterMascara(const std::string& texto);

// The number and date format of OLT output, whatever the host's locale.
struct FormatoOLT {
    static constexpr char separadorDecimal = '.';
    static constexpr char separadorData = '-';
    static constexpr char separadorHora = ':';
    static constexpr const char* formatoData = "yyyy-mm-dd";
    static constexpr const char* formatoHora = "hh:mm:ss";
};

inline const std::string kDigitos = "0123456789";
inline const std::string kDigitosPonto = "0123456789.";
inline const std::string kDigitosPontoMenos = "0123456789.-";

}  // namespace orvalis::cli
