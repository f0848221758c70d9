// The scripts' spelling of a qualified name the file proves or a signature
// gives: "TOuter.TInner.Method", "TRec.&op_Equality" (an operator, which
// Delphi's identifier escape marks), "TList<System.string>.Add". Every
// character that no host takes in a name, the dots between the parts
// included, becomes '_'; letters, digits, '_', '$', '?', '@' and the bytes
// of other scripts (0x80 on) stay. Two names that come out alike are told
// apart as every name of a script is (export/HostNames.h, MakeNamesUnique).
#pragma once

#include <string>

namespace quiva {

[[nodiscard]] inline std::string ScriptNameOf(std::string name) {
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '_' || byte == '$' || byte == '?' ||
                      byte == '@' || byte >= 0x80;
    if (!keep) c = '_';
  }
  return name;
}

}  // namespace quiva
