// The extended run-time type information that Delphi 2010 and later write
// beside the classic tables: every field, method and property a class
// describes (private ones included), with types, visibility and the full
// signature of each method, and the attributes that decorate them.
//
// This is the model, as values: what the file says, decoded, together with
// what the reading could prove (a method's code checked against its VMT slot
// or dynamic table) and what it found damaged. The reading lives in
// analysis/ExtendedRttiReader.h; the names it proves enter the name table
// through analysis/RttiNames.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quiva {

// Which of the two layouts the file's tables use. Delphi 2010 and XE end a
// method table after its extended entries and a class record after its
// attributes; later versions add the count of virtual methods, the array
// properties, the record methods and a two-byte tail behind set types.
enum class RttiLayout : std::uint8_t {
  None,        // no extended data (a file before 2010, or none found)
  Delphi2010,  // 2010 and XE
  Later,       // XE2 and later
};

enum class RttiVisibility : std::uint8_t { Private, Protected, Public, Published };

// How a method is reached: straight, through a VMT slot, through the
// dynamic table, or as a message handler (through the dynamic table too).
enum class RttiDispatch : std::uint8_t { Static, Virtual, Dynamic, Message };

enum class RttiCallingConvention : std::uint8_t { Register, Cdecl, Pascal, Stdcall, Safecall };

// A type the file refers to through a cell that holds the address of its
// type-information record (PPTypeInfo).
struct RttiTypeRef {
  std::uint32_t cell = 0;    // the cell's address; 0 for none
  std::uint32_t record = 0;  // the record the cell holds; 0 when unreadable
  std::string name;          // the record's name (image bytes); "" when unreadable

  friend bool operator==(const RttiTypeRef&, const RttiTypeRef&) = default;
};

// One attribute: its class (through the type of the attribute class), the
// constructor that makes it, and the constructor's arguments as stored.
struct RttiAttribute {
  RttiTypeRef type;
  std::uint32_t constructor = 0;
  std::vector<std::uint8_t> arguments;

  friend bool operator==(const RttiAttribute&, const RttiAttribute&) = default;
};

// Parameter flags as the file stores them (var, const, array of, address,
// reference, out, result).
struct RttiParameter {
  std::uint8_t flags = 0;
  RttiTypeRef type;
  std::uint16_t location = 0;  // ParOff: where the parameter travels
  std::string name;            // image bytes
  std::vector<RttiAttribute> attributes;
  // Self and the hidden result of a managed function: part of the record,
  // not of the declaration.
  bool hidden = false;
};

struct RttiSignature {
  std::uint8_t version = 0;
  RttiCallingConvention convention = RttiCallingConvention::Register;
  RttiTypeRef result;           // cell 0: a procedure
  std::uint16_t stackSize = 0;  // ParOff of the entry: bytes of parameters on the stack
  std::vector<RttiParameter> parameters;
  std::vector<RttiAttribute> attributes;
};

// What is known of a method's code address.
enum class RttiCode : std::uint8_t {
  Proven,    // in a code section, and (virtual, dynamic) the class's slot holds it
  Removed,   // the shared address of methods the linker left out (not in a code section)
  Abstract,  // abstract: the address is the abstract-error routine, not the method
  Mismatch,  // virtual or dynamic, but the slot holds another address: not named
  Outside,   // in no code section, and not the shared address of removed methods
};

struct RttiMethod {
  std::string name;         // image bytes
  std::uint32_t entry = 0;  // the method entry's address
  std::uint32_t code = 0;   // as the entry gives it
  std::uint16_t flags = 0;  // the extended entry's flags, as stored
  std::int16_t virtualIndex = 0;
  RttiVisibility visibility = RttiVisibility::Public;
  RttiDispatch dispatch = RttiDispatch::Static;
  bool classMethod = false;
  bool hasSelf = false;
  bool constructor = false;
  bool destructor = false;
  bool abstract = false;
  // A virtual or dynamic method whose slot or index an ancestor has already:
  // declared `override`.
  bool overrides = false;
  RttiCode status = RttiCode::Outside;
  // Absent when the entry holds no signature (its Len ends at the name).
  std::optional<RttiSignature> signature;
};

struct RttiField {
  std::string name;  // image bytes
  std::uint32_t offset = 0;
  RttiVisibility visibility = RttiVisibility::Private;
  RttiTypeRef type;
  std::vector<RttiAttribute> attributes;
};

// An entry of PropDataEx: a property of any visibility and its record.
struct RttiProperty {
  std::string name;          // image bytes, from the property record
  std::uint32_t record = 0;  // the property record's address
  RttiVisibility visibility = RttiVisibility::Public;
  RttiTypeRef type;
  std::uint32_t getter = 0;  // the record's accessors, as stored (field offsets carry
  std::uint32_t setter = 0;  // 0xFF in the top byte, VMT slots 0xFE)
  std::vector<RttiAttribute> attributes;
};

struct RttiArrayProperty {
  std::string name;  // image bytes
  bool isDefault = false;
  std::uint16_t readIndex = 0xFFFF;  // index into the class's methods; 0xFFFF none
  std::uint16_t writeIndex = 0xFFFF;
  std::vector<RttiAttribute> attributes;
};

struct ClassRtti {
  std::uint32_t classRef = 0;
  std::string name;  // image bytes
  std::vector<RttiField> fields;
  std::vector<RttiMethod> methods;
  std::optional<std::uint16_t> virtualCount;  // Later layout only
  std::vector<RttiProperty> properties;
  std::vector<RttiArrayProperty> arrayProperties;
  std::vector<RttiAttribute> attributes;
  // One line per table whose walk did not end where the next structure
  // begins, or that ran out: nothing of such a table past the fault is read.
  std::vector<std::string> damage;
};

struct RecordField {
  std::string name;
  std::int32_t offset = 0;
  RttiVisibility visibility = RttiVisibility::Public;
  RttiTypeRef type;
  std::vector<RttiAttribute> attributes;
};

enum class RecordMethodKind : std::uint8_t { Method, ClassStatic, Constructor, Operator };

struct RecordMethod {
  std::string name;
  std::uint32_t code = 0;
  RecordMethodKind kind = RecordMethodKind::Method;
  RttiVisibility visibility = RttiVisibility::Public;
  RttiCode status = RttiCode::Outside;
  std::optional<RttiSignature> signature;  // parameters without locations
  std::vector<RttiAttribute> attributes;
};

struct RecordRtti {
  std::uint32_t typeInfo = 0;  // the type-information reference
  std::string name;
  std::vector<RecordField> fields;
  std::vector<RecordMethod> methods;
  std::vector<RttiAttribute> attributes;
  std::vector<std::string> damage;
};

// The whole file's extended type information.
struct ExtendedRtti {
  RttiLayout layout = RttiLayout::None;
  // The address that stands in for every method the linker removed (0 when
  // none was seen).
  std::uint32_t removedCode = 0;
  std::vector<ClassRtti> classes;  // in the class list's order; classes without data left out
  std::vector<RecordRtti> records;

  // The class's data, or nullptr.
  [[nodiscard]] const ClassRtti* Find(std::uint32_t classRef) const {
    for (const ClassRtti& c : classes)
      if (c.classRef == classRef) return &c;
    return nullptr;
  }
};

}  // namespace quiva
