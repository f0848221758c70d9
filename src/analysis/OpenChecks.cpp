// The checks of an opened file.
#include "analysis/OpenChecks.h"

#include "analysis/QuivaCore.h"
#include "core/PeImage.h"

namespace quiva {

namespace {
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
}  // namespace

std::optional<std::string> RefusalOf(IAnalyzerCore& core, std::string_view shownPath) {
  const TQUIVACORE* object = core.GetCoreObject();
  const PeImage* image = object != nullptr ? object->Image() : nullptr;
  if (image == nullptr || image->OptionalHeaderMagic() != kPe32PlusMagic) return std::nullopt;
  return "\"" + std::string(shownPath) + "\" is a 64-bit program; only 32-bit programs are studied";
}

}  // namespace quiva
