#pragma once
// What a value from a client may hold, and how a call refuses one that its destination cannot
// take.
#include "common/tabela.hpp"

#include <stdexcept>

namespace orvalis {

// A value a client sent that its destination cannot take (a key that is not a whole number, a
// text longer than its column): the call refuses the whole record, answering 400 with this
// message, which names the field; nothing is written. It passes through a method's own handling
// of failures (common/protegido.hpp), which would otherwise turn it into the method's fixed text.
struct ValorRecusado : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// A finite date within the years 1 to 9999: the range its text form and the databases hold.
bool DataHoraValida(const DataHora& d);

}  // namespace orvalis
