// Declarations of extended type information's methods.
#include "analysis/RttiDeclarations.h"

namespace quiva {

namespace {

std::string ParameterText(const RttiParameter& p) {
  std::string text;
  if ((p.flags & 0x01) != 0) text += "var ";
  if ((p.flags & 0x02) != 0) text += "const ";
  if ((p.flags & 0x20) != 0) text += "out ";
  text += p.name;
  if (p.type.cell != 0) {
    text += ": ";
    if ((p.flags & 0x04) != 0) text += "array of ";
    text += p.type.name.empty() ? std::string("?") : p.type.name;
  }
  return text;
}

// The directive a declaration ends in for a calling convention other than
// Delphi's default.
std::string_view ConventionDirective(RttiCallingConvention convention) {
  switch (convention) {
    case RttiCallingConvention::Cdecl:
      return " cdecl;";
    case RttiCallingConvention::Pascal:
      return " pascal;";
    case RttiCallingConvention::Stdcall:
      return " stdcall;";
    case RttiCallingConvention::Safecall:
      return " safecall;";
    case RttiCallingConvention::Register:
      break;
  }
  return {};
}

}  // namespace

std::string SignatureText(const RttiSignature& signature) {
  std::string text;
  bool first = true;
  for (const RttiParameter& p : signature.parameters) {
    if (p.hidden) continue;
    text += first ? "(" : "; ";
    first = false;
    text += ParameterText(p);
  }
  if (!first) text += ")";
  if (signature.result.cell != 0) {
    text += ": ";
    text += signature.result.name.empty() ? std::string("?") : signature.result.name;
  }
  return text;
}

std::string MethodDeclaration(const RttiMethod& method, std::string_view qualifier,
                              bool overloaded) {
  const bool function = method.signature && method.signature->result.cell != 0;
  std::string text;
  if (method.constructor) {
    text = "constructor ";
  } else if (method.destructor) {
    text = "destructor ";
  } else {
    if (method.classMethod) text = "class ";
    text += function ? "function " : "procedure ";
  }
  if (!qualifier.empty()) {
    text += qualifier;
    text += '.';
  }
  text += method.name;
  if (method.signature) text += SignatureText(*method.signature);
  text += ';';
  if (overloaded) text += " overload;";
  switch (method.dispatch) {
    case RttiDispatch::Virtual:
      text += method.overrides ? " override;" : " virtual;";
      break;
    case RttiDispatch::Dynamic:
      text += method.overrides ? " override;" : " dynamic;";
      break;
    case RttiDispatch::Message:
      text += " message;";
      break;
    case RttiDispatch::Static:
      break;
  }
  if (method.abstract) text += " abstract;";
  if (method.classMethod && !method.hasSelf) text += " static;";
  if (method.signature) text += ConventionDirective(method.signature->convention);
  return text;
}

std::string RecordMethodDeclaration(const RecordMethod& method, std::string_view qualifier,
                                    bool overloaded) {
  const bool function = method.signature && method.signature->result.cell != 0;
  std::string text;
  switch (method.kind) {
    case RecordMethodKind::Constructor:
      text = "constructor ";
      break;
    case RecordMethodKind::Operator:
      text = "class operator ";
      break;
    case RecordMethodKind::ClassStatic:
      text = function ? "class function " : "class procedure ";
      break;
    case RecordMethodKind::Method:
      text = function ? "function " : "procedure ";
      break;
  }
  if (!qualifier.empty()) {
    text += qualifier;
    text += '.';
  }
  text += method.name;
  if (method.signature) text += SignatureText(*method.signature);
  text += ';';
  if (overloaded) text += " overload;";
  if (method.kind == RecordMethodKind::ClassStatic) text += " static;";
  if (method.signature) text += ConventionDirective(method.signature->convention);
  return text;
}

}  // namespace quiva
