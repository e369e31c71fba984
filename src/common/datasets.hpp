#pragma once
// TFDJSONDataSets: the container of named tables that methods return and accept, read by
// position (the first table is position 0).
#include "common/tabela.hpp"

#include <string>
#include <vector>

namespace orvalis {

class TFDJSONDataSets {
public:
    TFDJSONDataSets() = default;
    explicit TFDJSONDataSets(Tabela tabela) { Adicionar(std::move(tabela)); }

    void Adicionar(Tabela tabela) { tabelas_.push_back(std::move(tabela)); }
    size_t Quantidade() const { return tabelas_.size(); }
    const Tabela& Obter(size_t posicao) const { return tabelas_.at(posicao); }
    Tabela& Obter(size_t posicao) { return tabelas_.at(posicao); }
    const std::vector<Tabela>& Tabelas() const { return tabelas_; }

private:
    std::vector<Tabela> tabelas_;
};

}  // namespace orvalis
