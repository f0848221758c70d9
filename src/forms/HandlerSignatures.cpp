// From a form's event binding to the handler's parameters: component class
// -> its class record -> the event property -> the method type record.
#include "forms/HandlerSignatures.h"

#include <fmt/format.h>

#include <cctype>
#include <map>

#include "core/Errors.h"
#include "forms/ProjectNames.h"
#include "typeinfo/ClassProperties.h"
#include "typeinfo/TypeKinds.h"

namespace quiva {

namespace {

constexpr std::uint8_t kProcedureKind = 0;
constexpr std::uint8_t kFunctionKind = 1;

std::string Keyword(std::uint8_t flags) {
  // When several flags are set, out wins over var, and var wins over const.
  if ((flags & kParamOut) != 0) return "out ";
  if ((flags & kParamVar) != 0) return "var ";
  if ((flags & kParamConst) != 0) return "const ";
  return std::string();
}

std::string PascalType(const MethodParameter& p) {
  return (p.flags & kParamArray) != 0 ? "array of " + p.typeName : p.typeName;
}

// Lowercases only ASCII letters, so that CppTypeName looks names up regardless of case.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::optional<MethodSignature> FindEventSignature(IAnalyzerCore& core, std::uint32_t classRef,
                                                  const std::string& event) {
  // A dotted event, which is a property of a nested object, and a zero class reference both give
  // nullopt without any read.
  if (event.find('.') != std::string::npos || classRef == 0) return std::nullopt;
  try {
    const std::uint32_t record = core.GetTypeInfoOf(classRef);
    // FindPublishedProperty is given the address 4 bytes before the one GetTypeInfoOf returns. A
    // record below 4 would wrap that subtraction, so it is refused.
    if (record < 4 || !core.IsInSection(record)) return std::nullopt;
    const std::optional<PublishedProperty> property =
        FindPublishedProperty(core, record - 4, event);
    if (!property || property->typeRef == 0 ||
        TypeKindOf(core, property->typeRef) != static_cast<std::uint8_t>(TypeKind::Method)) {
      return std::nullopt;
    }
    MethodSignature signature = ReadMethodSignature(core, property->typeRef);
    if (signature.kind != kProcedureKind && signature.kind != kFunctionKind) return std::nullopt;
    if (signature.kind == kFunctionKind && !IsPascalIdentifier(signature.resultType)) {
      return std::nullopt;
    }
    for (std::size_t i = 0; i < signature.parameters.size(); ++i) {
      MethodParameter& p = signature.parameters[i];
      if (!IsPascalIdentifier(p.typeName)) return std::nullopt;
      // Only unusable names are replaced, and each keeps its 1-based position. Example: an unnamed
      // third parameter becomes Param3.
      if (!IsPascalIdentifier(p.name)) p.name = fmt::format("Param{}", i + 1);
    }
    return signature;
  } catch (const QuivaError&) {
    return std::nullopt;
  }
}

std::string PascalHandlerHeading(const std::string& name,
                                 const std::optional<MethodSignature>& signature) {
  if (!signature) return "procedure " + name;
  std::string text = (signature->kind == kFunctionKind ? "function " : "procedure ") + name;
  const std::vector<MethodParameter>& params = signature->parameters;
  if (!params.empty()) {
    text += '(';
    for (std::size_t i = 0; i < params.size(); ++i) {
      const MethodParameter& p = params[i];
      // A parameter joins the one before it when both keyword and type match. Example: Sender:
      // TObject, X: Integer, Y: Integer gives "Sender: TObject; X, Y: Integer", where X writes ",
      // " and Y adds no separator and writes ": Integer".
      const bool sameAsPrevious = i > 0 && Keyword(params[i - 1].flags) == Keyword(p.flags) &&
                                  PascalType(params[i - 1]) == PascalType(p);
      const bool sameAsNext = i + 1 < params.size() &&
                              Keyword(params[i + 1].flags) == Keyword(p.flags) &&
                              PascalType(params[i + 1]) == PascalType(p);
      if (!sameAsPrevious) text += (i > 0 ? "; " : "") + Keyword(p.flags);
      text += p.name;
      text += sameAsNext ? ", " : ": " + PascalType(p);
    }
    text += ')';
  }
  if (signature->kind == kFunctionKind) text += ": " + signature->resultType;
  return text;
}

std::string CppTypeName(const std::string& delphiName, bool unicode) {
  static const std::map<std::string, std::string> kTypes = {
      {"integer", "int"},
      {"longint", "int"},
      {"cardinal", "unsigned"},
      {"longword", "unsigned"},
      {"boolean", "bool"},
      {"double", "double"},
      {"single", "float"},
      {"extended", "long double"},
      {"int64", "__int64"},
      {"pointer", "void *"},
      {"ansistring", "AnsiString"},
      {"widestring", "WideString"},
      {"unicodestring", "UnicodeString"},
      {"ansichar", "char"},
      {"widechar", "System::WideChar"},
  };
  const std::string lower = Lower(delphiName);
  // string and char depend on the unicode setting. Other names are looked up case-insensitively,
  // and unknown names, class names among them, come back unchanged.
  if (lower == "string") return unicode ? "UnicodeString" : "AnsiString";
  if (lower == "char") return unicode ? "System::WideChar" : "char";
  const auto it = kTypes.find(lower);
  return it != kTypes.end() ? it->second : delphiName;
}

std::string CppHandlerDeclaration(const std::string& name,
                                  const std::optional<MethodSignature>& signature,
                                  const std::function<bool(const std::string&)>& isClass,
                                  bool unicode) {
  if (!signature) return fmt::format("void __fastcall {}()", name);
  std::string text = signature->kind == kFunctionKind
                         ? CppTypeName(signature->resultType, unicode) + " __fastcall " + name
                         : "void __fastcall " + name;
  text += '(';
  for (std::size_t i = 0; i < signature->parameters.size(); ++i) {
    const MethodParameter& p = signature->parameters[i];
    if (i > 0) text += ", ";
    const bool byReference = (p.flags & (kParamVar | kParamOut)) != 0;
    // An open array becomes a pointer to const elements plus a "_High" int that holds the last
    // index.
    if ((p.flags & kParamArray) != 0) {
      text += fmt::format("{} const *{}, const int {}_High", CppTypeName(p.typeName, unicode),
                          p.name, p.name);
    } else if (isClass(p.typeName)) {
      text += fmt::format("{} *{}{}", p.typeName, byReference ? "&" : "", p.name);
    } else {
      // const is added only to by-value parameters. Example: "var Key: Char" with unicode gives
      // "System::WideChar &Key".
      const bool constValue = (p.flags & kParamConst) != 0 && !byReference;
      text += fmt::format("{}{} {}{}", constValue ? "const " : "", CppTypeName(p.typeName, unicode),
                          byReference ? "&" : "", p.name);
    }
  }
  text += ')';
  return text;
}

}  // namespace quiva
