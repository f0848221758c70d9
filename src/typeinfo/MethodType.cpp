// Method type records: the kind byte, the parameter count, then per
// parameter its flags, its name and its type's name (short strings), then a
// function's result type name.
#include "typeinfo/MethodType.h"

#include "typeinfo/TypeKinds.h"

namespace quiva {

MethodTypeReader::MethodTypeReader(const IAnalyzerCore& core, std::uint32_t ref)
    : core_(core), data_(TypeDataOf(core, ref)), next_(data_ + 2) {}

std::uint8_t MethodTypeReader::Kind() const { return core_.ReadByte(data_); }

std::uint8_t MethodTypeReader::ParameterCount() const { return core_.ReadByte(data_ + 1); }

MethodParameter MethodTypeReader::NextParameter() {
  MethodParameter p;
  p.flags = core_.ReadByte(next_);
  p.name = core_.ReadShortString(next_ + 1);
  next_ += 2 + static_cast<std::uint32_t>(p.name.size());
  p.typeName = core_.ReadShortString(next_);
  next_ += 1 + static_cast<std::uint32_t>(p.typeName.size());
  return p;
}

std::string MethodTypeReader::ResultType() const { return core_.ReadShortString(next_); }

std::uint32_t MethodTypeReader::End(bool function) const {
  return function ? next_ + 1 + core_.ReadByte(next_) : next_;
}

MethodSignature ReadMethodSignature(const IAnalyzerCore& core, std::uint32_t ref) {
  MethodTypeReader reader(core, ref);
  MethodSignature signature;
  signature.kind = reader.Kind();
  const std::uint8_t count = reader.ParameterCount();
  for (unsigned i = 0; i < count; ++i) signature.parameters.push_back(reader.NextParameter());
  if (signature.kind == 1) signature.resultType = reader.ResultType();
  return signature;
}

}  // namespace quiva
