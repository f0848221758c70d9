// A small reader of the package symbols that name routines. It reads what
// the dotted name needs (the qualifiers, generic instances' type arguments)
// and stops at the '$' that starts the parameters; whatever it cannot read
// for sure gives no name, as a wrong name is worse than none.
#include "signatures/DelphiSymbols.h"

#include <cctype>

#include "core/TextList.h"

namespace quiva {

namespace {

bool IsIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

class SymbolReader {
 public:
  explicit SymbolReader(std::string_view text) : text_(text) {}

  // Qualifiers up to the '$' of the parameters; false when malformed.
  bool Qualifiers(std::vector<std::string>& parts) {
    std::string part;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '$') {
        parts.push_back(std::move(part));
        return at_ + 1 < text_.size();
      }
      if (c == '@') {
        parts.push_back(std::move(part));
        part.clear();
        ++at_;
      } else if (c == '%') {
        if (!part.empty() || !Generic(part)) return false;
      } else if (IsIdentifierChar(c)) {
        part += c;
        ++at_;
      } else {
        return false;
      }
    }
    return false;  // no parameters: a variable or a VMT
  }

 private:
  // %Name__N$ArgArg...% as Name<Arg,Arg>.
  bool Generic(std::string& part) {
    ++at_;
    const std::size_t marker = text_.find("__", at_);
    if (marker == std::string_view::npos || marker == at_) return false;
    std::string name(text_.substr(at_, marker - at_));
    for (const char c : name) {
      if (!IsIdentifierChar(c)) return false;
    }
    at_ = marker + 2;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) != 0) ++at_;
    if (at_ >= text_.size() || text_[at_] != '$') return false;
    ++at_;
    std::string arguments;
    while (at_ < text_.size() && text_[at_] != '%') {
      std::string argument;
      if (!NamedType(argument)) return false;
      if (!arguments.empty()) arguments += ',';
      arguments += argument;
    }
    if (at_ >= text_.size() || arguments.empty()) return false;
    ++at_;  // the closing '%'
    part = name + "<" + arguments + ">";
    return true;
  }

  // A class or other named type: an optional pointer mark, then the
  // qualified name counted by its length ("p17System@TMetaClass").
  bool NamedType(std::string& out) {
    if (at_ < text_.size() && text_[at_] == 'p') ++at_;
    std::size_t length = 0;
    const std::size_t digits = at_;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) != 0) {
      length = length * 10 + static_cast<std::size_t>(text_[at_] - '0');
      if (length > text_.size()) return false;
      ++at_;
    }
    if (at_ == digits || length == 0 || length > text_.size() - at_) return false;
    const std::string_view name = text_.substr(at_, length);
    at_ += length;
    for (const char c : name) {
      if (c == '@') {
        out += '.';
      } else if (IsIdentifierChar(c)) {
        out += c;
      } else {
        return false;  // a nested generic or an unnamed type: not read
      }
    }
    return !out.empty() && out.front() != '.' && out.back() != '.';
  }

  std::string_view text_;
  std::size_t at_ = 1;
};

}  // namespace

std::optional<std::string> DelphiRoutineName(std::string_view symbol,
                                             const std::vector<std::string>& unitNames) {
  if (symbol.size() < 4 || symbol[0] != '@' || symbol[1] == '@' || symbol[1] == '$') {
    return std::nullopt;
  }
  std::vector<std::string> raw;
  SymbolReader reader(symbol);
  if (!reader.Qualifiers(raw)) return std::nullopt;
  // An empty qualifier marks a name of its own that starts with '@'.
  std::vector<std::string> parts;
  bool at = false;
  for (std::string& part : raw) {
    if (part.empty()) {
      if (at) return std::nullopt;
      at = true;
      continue;
    }
    parts.push_back(at ? "@" + part : std::move(part));
    at = false;
  }
  // A trailing '@' (a constructor, destructor or operator) or no qualifier.
  if (at || parts.size() < 2) return std::nullopt;
  // The longest run of leading parts that spells a unit the package lists.
  std::size_t unitParts = 0;
  std::string unitSpelling;
  std::string joined;
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    if (parts[k].front() == '@') break;
    if (k > 0) joined += '.';
    joined += parts[k];
    for (const std::string& unit : unitNames) {
      if (CompareTextIgnoringCase(unit, joined) == 0) {
        unitParts = k + 1;
        unitSpelling = unit;
      }
    }
  }
  std::string name = unitSpelling;
  for (std::size_t k = unitParts; k < parts.size(); ++k) {
    if (!name.empty()) name += '.';
    name += parts[k];
  }
  return name;
}

}  // namespace quiva
