// Shared set-up for the core's tests: an image written to a temporary file
// and opened by a fresh core.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ImageBuilder.h"
#include "analysis/QuivaCore.h"

namespace quiva::testing {

class OpenedImage {
 public:
  explicit OpenedImage(const ImageBuilder& builder, bool setVersion = true)
      : file_(builder.WriteTemp()), core_(std::make_unique<TQUIVACORE>()) {
    core_->OpenFile(file_.Path());
    if (setVersion) core_->SetCompilerVersion(VersionText(builder.Layout()));
  }
  TQUIVACORE& core() { return *core_; }
  TQUIVACORE* operator->() { return core_.get(); }
  [[nodiscard]] const std::string& Path() const { return file_.Path(); }

 private:
  TempFile file_;
  std::unique_ptr<TQUIVACORE> core_;
};

// The texts of a list's entries; none for no list.
inline std::vector<std::string> Texts(const TextList* list) {
  std::vector<std::string> texts;
  if (list != nullptr) {
    for (const auto& e : *list) texts.push_back(e.text);
  }
  return texts;
}

// The message of the exception that body throws, or "" when it throws none.
template <typename Body>
std::string ErrorOf(Body body) {
  try {
    body();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace quiva::testing
