// Member tables that fail their sanity bounds. A class's field, field class,
// method and dynamic-method tables and its virtual method pointers must lie
// whole inside the section that holds their start, and every address they
// hold must lie in the image; a damaged file breaks that (one flipped byte
// made a table pointer leave every section, where the reads find the file's
// first bytes: "MZ" read as a count of 23,117 methods, each at 0x505A4D). A
// table that fails is not read at all and is reported once, in the order
// found.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/ByteCursor.h"

namespace quiva {

class PeImage;

enum class MemberTable { Field, FieldClass, Method, Dynamic, Virtual };

// "field table", "field class table", "method table", "dynamic-method table",
// "virtual method table".
[[nodiscard]] const char* MemberTableName(MemberTable table);

struct TableDamage {
  MemberTable table = MemberTable::Method;
  std::uint32_t classRef = 0;  // the class whose table it is
  std::uint32_t address = 0;   // the table's (for virtual methods, the VMT's)
  std::string reason;          // what failed, e.g. "it lies in no section"

  // The one line that reports it, in the log's notation, e.g.
  // "Damaged method table at 0x505A4D (class at 0x45A1B4): 0x5A4D entries run
  // past its section; not read".
  [[nodiscard]] std::string Message() const;
};

class TableDamageLog {
 public:
  // Records the damage unless the same table (kind and address) was reported
  // before; true when it is new.
  bool Report(TableDamage damage);
  [[nodiscard]] const std::vector<TableDamage>& All() const { return reports_; }
  // The messages of the tables of one class, in the order found.
  [[nodiscard]] std::vector<std::string> MessagesOf(std::uint32_t classRef) const;

 private:
  std::vector<TableDamage> reports_;
  std::set<std::pair<MemberTable, std::uint32_t>> seen_;
};

// The bytes a member table starting at va may take, as a cursor: from va to
// where the section that holds it ends (its raw data, its virtual size or the
// file, whichever comes first; PeImage::CursorAtRva); no bytes for an address
// in no section.
[[nodiscard]] ByteCursor TableRoom(const PeImage& image, std::uint32_t va);

// The reasons of TableDamage, in one wording.
[[nodiscard]] std::string NoSectionReason();
[[nodiscard]] std::string PastSectionReason(std::uint64_t count);
[[nodiscard]] std::string OutsideImageReason(std::uint32_t entry);

}  // namespace quiva
