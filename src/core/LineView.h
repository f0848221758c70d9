// The lines a routine listing writes into. The window's disassembly pane
// implements it over its editor; LineBuffer serves the command line and tests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quiva {

class ILineView {
 public:
  virtual ~ILineView() = default;
  virtual void BeginUpdate() = 0;
  virtual void ClearAll() = 0;
  [[nodiscard]] virtual std::size_t LineCount() const = 0;
  [[nodiscard]] virtual std::string LastLine() const = 0;
  virtual void Append(const std::string& line) = 0;
  virtual void EndUpdate() = 0;
};

// A plain container of lines.
class LineBuffer final : public ILineView {
 public:
  void BeginUpdate() override { ++updateDepth_; }
  void ClearAll() override { lines_.clear(); }
  [[nodiscard]] std::size_t LineCount() const override { return lines_.size(); }
  [[nodiscard]] std::string LastLine() const override {
    return lines_.empty() ? std::string() : lines_.back();
  }
  void Append(const std::string& line) override { lines_.push_back(line); }
  void EndUpdate() override { --updateDepth_; }

  [[nodiscard]] const std::vector<std::string>& Lines() const { return lines_; }
  [[nodiscard]] int UpdateDepth() const { return updateDepth_; }

 private:
  std::vector<std::string> lines_;
  int updateDepth_ = 0;
};

}  // namespace quiva
