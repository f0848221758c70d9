// The commands over code discovery: xrefs and strings.
#pragma once

#include <ostream>
#include <string>

#include "analysis/QuivaCore.h"

namespace quiva::cli {

// xrefs ADDR|NAME: one line per reference to the address (a class: to its
// class reference and its VMT; an import slot: to the thunks that jump
// through it too): the referencing instruction's address, the kind (call,
// jump, read, write, address) and the routine it lies in, with its name.
int RunXrefs(TQUIVACORE& core, const std::string& address, std::ostream& out, std::ostream& err);

// strings: every text constant: address, encoding, count of references and
// the quoted text.
int RunStrings(TQUIVACORE& core, std::ostream& out);

}  // namespace quiva::cli
