#pragma once
// The text of a session's last failure. Read as LastError() like every driver's accessor, and
// still a string the session's operation objects assign and read as they always have.
#include <string>

namespace orvalis {

struct TextoErro : std::string {
    using std::string::string;
    using std::string::operator=;
    TextoErro(std::string s) : std::string(std::move(s)) {}
    const std::string& operator()() const { return *this; }
};

}  // namespace orvalis
