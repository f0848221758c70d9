// The checks of a file to be studied.
#include "analysis/OpenChecks.h"

#include "analysis/QuivaCore.h"

namespace quiva {

namespace {
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
}  // namespace

std::optional<std::string> RefusalOf(const PeImage& image, std::string_view shownPath) {
  if (image.OptionalHeaderMagic() != kPe32PlusMagic) return std::nullopt;
  return "\"" + std::string(shownPath) + "\" is a 64-bit program; only 32-bit programs are studied";
}

std::optional<std::string> RefusalOf(IAnalyzerCore& core, std::string_view shownPath) {
  const TQUIVACORE* object = core.GetCoreObject();
  const PeImage* image = object != nullptr ? object->Image() : nullptr;
  if (image == nullptr) return std::nullopt;
  return RefusalOf(*image, shownPath);
}

}  // namespace quiva
