#pragma once
// CConsoleTool: the frame of a console tool: its command line ("-name:value" or "/name:value"
// options), help, checks and exit codes. A tool derives from it and fills in the operations.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvalis {

class CConsoleTool {
public:
    CConsoleTool(std::string nome, std::string versao, std::string executavel, size_t minimoPalavras)
        : nome_(std::move(nome)), versao_(std::move(versao)), executavel_(std::move(executavel)), minimoPalavras_(minimoPalavras) {}
    virtual ~CConsoleTool() = default;

    // Parses, checks and runs; answers the exit code.
    int Executar(const std::vector<std::string>& argumentos);

protected:
    virtual void ImprimirDescricao() {}
    virtual void ImprimirUso() {}
    virtual void ImprimirExemplos() {}
    virtual void DefinirOpcoes() {}
    virtual void DepoisDeLer() {}
    virtual bool ChecagemExtra() { return true; }
    virtual bool ChecagemFinal() { return true; }
    virtual bool TratarOpcao(const std::string& nome, const std::string& valor) = 0;
    virtual int Rodar() = 0;

    // Option name (lower case) → takes a value.
    void Conhecer(const std::string& nome, bool temValor) { conhecidas_[nome] = temValor; }
    void Obrigar(const std::string& nome, const std::string& descricao) { obrigatorias_.emplace_back(nome, descricao); }
    bool Dada(const std::string& nome) const { return dadas_.count(nome) > 0; }
    void DefinirQuieto(bool q) { quieto_ = q; }
    bool Quieto() const { return quieto_; }
    void ImprimirCabecalho();
    void ImprimirAjuda();
    const std::string& NomeExecutavel() const { return executavel_; }

private:
    void Ler(const std::vector<std::string>& argumentos);
    bool Checar();

    std::string nome_, versao_, executavel_;
    size_t minimoPalavras_;
    bool quieto_ = false;
    std::map<std::string, std::string> dadas_;
    std::map<std::string, bool> conhecidas_;
    std::vector<std::pair<std::string, std::string>> obrigatorias_;
    std::vector<std::string> ignorados_;
};

// printf to standard output, flushed at once: callers read the output through a pipe.
void Escrever(const char* formato, ...) __attribute__((format(printf, 1, 2)));

}  // namespace orvalis
