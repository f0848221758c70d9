// The signature a method type record (kind 8, an event type such as
// TNotifyEvent) carries: its method kind, its parameters with their flags,
// names and type names, and for a function its result type's name. The
// printer reads it part by part, in the order it prints; the recovered
// project reads it whole to declare event handlers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/AnalyzerCore.h"

namespace quiva {

// The bits of a parameter's flags byte.
enum MethodParamFlag : std::uint8_t {
  kParamVar = 0x01,
  kParamConst = 0x02,
  kParamArray = 0x04,  // an open array: the type name is the element's
  kParamAddress = 0x08,
  kParamReference = 0x10,
  kParamOut = 0x20,
};

struct MethodParameter {
  std::uint8_t flags = 0;
  std::string name;      // image bytes
  std::string typeName;  // image bytes, as the record names the type
};

struct MethodSignature {
  std::uint8_t kind = 0;  // index into MethodKindNames; 1 is a function
  std::vector<MethodParameter> parameters;
  std::string resultType;  // for a function only
};

// Reads the record at ref (a type-info reference) front to back, each part
// when asked for, so that a caller that shows each part as it reads it keeps
// what it showed before a read error. Parameter() is called ParameterCount()
// times, then ResultType() for a function. Read errors of the core propagate.
class MethodTypeReader {
 public:
  MethodTypeReader(const IAnalyzerCore& core, std::uint32_t ref);

  [[nodiscard]] std::uint8_t Kind() const;
  // One byte in the record, so never more than 255 whatever the image says.
  [[nodiscard]] std::uint8_t ParameterCount() const;
  [[nodiscard]] MethodParameter NextParameter();
  [[nodiscard]] std::string ResultType() const;
  // Where the classic data ends, after the parameters read so far and, for
  // a function, its result type's name: Delphi 2010 and later go on there.
  [[nodiscard]] std::uint32_t End(bool function) const;

 private:
  const IAnalyzerCore& core_;
  std::uint32_t data_;
  std::uint32_t next_;
};

// The whole signature of the method type record at ref. Read errors of the
// core propagate.
[[nodiscard]] MethodSignature ReadMethodSignature(const IAnalyzerCore& core, std::uint32_t ref);

}  // namespace quiva
