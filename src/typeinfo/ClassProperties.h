// The published properties of a class as its type information lists them:
// behind a class record's unit name, a 16-bit count of the class's own
// properties, then one entry each: the property's type (a link), the read,
// write and stored accessors, the index, the default, the name index and the
// name. Inherited properties are listed in the ancestors' records, which the
// parent link (at type data + 4) reaches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/AnalyzerCore.h"

namespace quiva {

// The bytes of a property entry in front of its name.
inline constexpr std::uint32_t kPropertyEntryHead = 26;
// The most ancestors a property search visits, and the most entries it reads
// over all of them. The deepest VCL classes have some twenty ancestors and a
// few hundred published properties among them; the bounds keep a damaged
// count or a parent chain that loops from running on.
inline constexpr int kMaxPropertyAncestors = 500;
inline constexpr std::uint32_t kMaxPropertyEntries = 0x10000;

struct PublishedProperty {
  std::string name;           // image bytes, as the entry spells it
  std::uint32_t typeRef = 0;  // the type-info reference of its type; 0 when the link leads nowhere
};

// The type-info reference a link between records names, or 0. From Delphi 3
// on a link is the reference itself (a cell holding the address right behind
// it) or a slot holding the address of a record with such a cell in front;
// Delphi 2 links point at the record itself, behind its cell. Read errors of
// the core propagate.
[[nodiscard]] std::uint32_t TypeRefOfLink(const IAnalyzerCore& core, std::uint32_t link);

// The published property `name` (any case) of the class whose class record
// is at classRef (a type-info reference of kind Class), looked for in its own
// entries and then in its ancestors' records; nullopt when none has it, when
// a record on the way is no class record, or when an entry would lie outside
// every section. Read errors of the core propagate.
[[nodiscard]] std::optional<PublishedProperty> FindPublishedProperty(const IAnalyzerCore& core,
                                                                     std::uint32_t classRef,
                                                                     std::string_view name);

}  // namespace quiva
