// Writing the parts of a 64-bit Delphi program.
#include "Pe64Parts.h"

#include <stdexcept>

namespace quiva::testing {

namespace {

void Put64(ByteVector& out, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

ByteVector Le64(std::uint64_t value) {
  ByteVector out(8);
  Put64(out, 0, value);
  return out;
}

}  // namespace

Pe64Parts::Pe64Parts(ImageBuilder& builder, std::uint32_t imageBaseHigh)
    : b_(builder), high_(imageBaseHigh) {
  b_.SetPe32Plus(imageBaseHigh);
}

Class64Handle Pe64Parts::AddClass(const Class64Spec& spec) {
  b_.AddBytes({}, 8);
  const Va start = b_.Here();
  const auto header = static_cast<std::uint32_t>(-spec.selfPointer);
  const std::size_t size = header + 8 * spec.virtualMethods.size();
  const Va vmt = start + header;
  const Va name = start + static_cast<Va>(size);
  ByteVector block(size, 0);
  // Slot k of the header from the self-pointer on: SelfPtr, IntfTable,
  // AutoTable, InitTable, TypeInfo, FieldTable, MethodTable, DynamicTable,
  // ClassName, InstanceSize, Parent.
  const auto slot = [](int k) { return static_cast<std::size_t>(8 * k); };
  Put64(block, slot(0), Whole(vmt));
  if (spec.selfPointerHigh) {
    for (int i = 0; i < 4; ++i) {
      block[4 + i] = static_cast<std::uint8_t>(*spec.selfPointerHigh >> (8 * i));
    }
  }
  Put64(block, slot(8), Whole(name));
  Put64(block, slot(9), spec.instanceSize);
  Put64(block, slot(10), spec.parent);
  for (std::size_t i = 0; i < spec.virtualMethods.size(); ++i) {
    Put64(block, header + 8 * i, spec.virtualMethods[i]);
  }
  if (b_.AddBytes(block, 8) != start) throw std::logic_error("Pe64Parts: misaligned class");
  b_.AddShortString(spec.name);
  if (!spec.methods.empty()) {
    ByteVector table = {static_cast<std::uint8_t>(spec.methods.size()),
                        static_cast<std::uint8_t>(spec.methods.size() >> 8)};
    for (const Method64Spec& m : spec.methods) {
      const auto size = static_cast<std::uint16_t>(m.size.value_or(11 + m.name.size()));
      table.push_back(static_cast<std::uint8_t>(size));
      table.push_back(static_cast<std::uint8_t>(size >> 8));
      const ByteVector code = Le64(m.code);
      table.insert(table.end(), code.begin(), code.end());
      table.push_back(static_cast<std::uint8_t>(m.name.size()));
      table.insert(table.end(), m.name.begin(), m.name.end());
    }
    b_.Poke(start + static_cast<Va>(slot(6)), Le64(Whole(b_.AddBytes(table, 8))));
  }
  if (!spec.fields.empty()) {
    ByteVector classes = {static_cast<std::uint8_t>(spec.fieldClasses.size()), 0};
    for (const std::uint64_t ref : spec.fieldClasses) {
      const ByteVector cell = Le64(ref);
      classes.insert(classes.end(), cell.begin(), cell.end());
    }
    const Va classTable = b_.AddBytes(classes, 8);
    ByteVector table = {static_cast<std::uint8_t>(spec.fields.size()), 0};
    const ByteVector link = Le64(Whole(classTable));
    table.insert(table.end(), link.begin(), link.end());
    for (const Field64Spec& f : spec.fields) {
      for (int i = 0; i < 4; ++i) table.push_back(static_cast<std::uint8_t>(f.offset >> (8 * i)));
      table.push_back(static_cast<std::uint8_t>(f.typeIndex));
      table.push_back(static_cast<std::uint8_t>(f.typeIndex >> 8));
      table.push_back(static_cast<std::uint8_t>(f.name.size()));
      table.insert(table.end(), f.name.begin(), f.name.end());
    }
    b_.Poke(start + static_cast<Va>(slot(5)), Le64(Whole(b_.AddBytes(table, 8))));
  }
  return {Whole(start), Whole(vmt), start + static_cast<Va>(slot(10))};
}

void Pe64Parts::SetParent(const Class64Handle& child, std::uint64_t parentReference) {
  b_.Poke(child.parentSlot, Le64(parentReference));
}

std::uint64_t Pe64Parts::AddCode(const ByteVector& bytes) { return Whole(b_.AddBytes(bytes, 16)); }

void Pe64Parts::AddExceptionDirectory(const std::vector<RuntimeFunctionSpec>& entries) {
  ByteVector table;
  for (const RuntimeFunctionSpec& e : entries) {
    for (const std::uint32_t v : {e.begin, e.end, e.unwind}) {
      for (int i = 0; i < 4; ++i) table.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
  }
  const Va at = b_.AddBytes(table, 4);
  b_.SetDataDirectory(3, Rva(at), static_cast<std::uint32_t>(table.size()));
}

void Pe64Parts::AddCompilerLine(const std::string& version) {
  const std::string line = std::string(1, '\0') + "Embarcadero Delphi for Win64 compiler version " +
                           version + " (28.0.1.2)" + std::string(1, '\0');
  b_.AddBytes(ByteVector(line.begin(), line.end()), 1);
}

}  // namespace quiva::testing
