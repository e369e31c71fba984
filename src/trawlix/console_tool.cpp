/*
 * Turns a tool's command line into options and runs the tool, leaving the specific parts to
 * virtual methods. Executar sets the order: the tool names its options, Ler sorts the words into
 * dadas_ and ignorados_, Checar hands the values to the tool, and Rodar does the work. Unknown
 * words bring a warning and the run goes on; a missing obligatory option or a refused value ends
 * it with exit code 1.
 */
#include "trawlix/console_tool.hpp"

#include <cstdarg>
#include <cstdio>

namespace orvalis {

void Escrever(const char* formato, ...) {
    va_list args;
    va_start(args, formato);
    std::vfprintf(stdout, formato, args);
    va_end(args);
    std::fflush(stdout);
}

void CConsoleTool::ImprimirCabecalho() {
    Escrever("%s v%s\n", nome_.c_str(), versao_.c_str());
    Escrever("Part of Orvalis. Free to use inside the provider's network.\n\n");
}

void CConsoleTool::ImprimirAjuda() {
    if (!quieto_) ImprimirCabecalho();
    Escrever("Description:\n");
    ImprimirDescricao();
    Escrever("\nUsage: \n");
    ImprimirUso();
    Escrever("\nExamples:\n");
    ImprimirExemplos();
    Escrever("\n");
}

void CConsoleTool::Ler(const std::vector<std::string>& argumentos) {
    for (size_t i = 1; i < argumentos.size(); ++i) {
        const std::string& a = argumentos[i];
        if (a.size() < 2 || (a[0] != '-' && a[0] != '/')) {
            ignorados_.push_back(a);
            continue;
        }
        // The first colon splits name and value, so a value may hold more of them: "-cn:a:b" gives
        // the name cn and the value a:b. When an option is repeated, the last value stays.
        size_t doisPontos = a.find(':');
        std::string nome = a.substr(1, doisPontos == std::string::npos ? std::string::npos : doisPontos - 1);
        for (auto& c : nome) c = char(std::tolower(static_cast<unsigned char>(c)));
        auto conhecida = conhecidas_.find(nome);
        if (nome.empty() || conhecida == conhecidas_.end()) {
            ignorados_.push_back(a);
            continue;
        }
        std::string resto = doisPontos == std::string::npos ? std::string() : a.substr(doisPontos);
        if (!conhecida->second) {  // a flag takes nothing after its name
            if (!resto.empty()) ignorados_.push_back(a);
            else dadas_[nome] = "";
            continue;
        }
        if (resto.empty()) {
            dadas_[nome] = "";
        } else if (resto.size() == 1) {  // a colon with nothing after it
            ignorados_.push_back(a);
        } else {
            dadas_[nome] = resto.substr(1);
        }
    }
}

bool CConsoleTool::Checar() {
    bool ok = true;
    for (const auto& [nome, descricao] : obrigatorias_)
        if (!Dada(nome)) {
            Escrever("%%Obligatory parameter '%s' is missed. (%s)\n", nome.c_str(), descricao.c_str());
            ok = false;
        }
    if (!ok) return false;
    for (const auto& [nome, valor] : dadas_)  // a std::map walks the names in alphabetical order
        if (!TratarOpcao(nome, valor)) return false;
    return ChecagemExtra() && ChecagemFinal();
}

int CConsoleTool::Executar(const std::vector<std::string>& argumentos) {
    // The count includes the program name, and argumentos[1] is read next, so the minimum has to
    // be 2 or more.
    if (argumentos.size() < minimoPalavras_) {
        ImprimirAjuda();
        return 1;
    }
    const std::string& primeiro = argumentos[1];
    if (primeiro.size() == 2 && (primeiro[0] == '-' || primeiro[0] == '/') &&
        (primeiro[1] == '?' || primeiro[1] == 'h' || primeiro[1] == 'H')) {
        ImprimirAjuda();
        return 0;
    }
    DefinirOpcoes();
    Ler(argumentos);
    if (Dada("q")) quieto_ = true;
    // Quiet mode must be settled before the header is printed; the tool gets its turn here, with
    // the options read but their values not yet checked.
    DepoisDeLer();
    if (!quieto_) ImprimirCabecalho();
    for (const std::string& a : ignorados_) Escrever("%%Wrong parameter (will be ignored): %s\n", a.c_str());
    if (!Checar()) return 1;
    return Rodar();
}

}  // namespace orvalis
