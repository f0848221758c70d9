// Colouring of the disassembly pane by the token kinds of the listing.
#pragma once

#include <Qsci/qscilexercustom.h>

#include <string>
#include <vector>

#include "core/TextSpan.h"

namespace quiva::gui {

class AsmLexer final : public QsciLexerCustom {
  Q_OBJECT

 public:
  explicit AsmLexer(QObject* parent = nullptr);

  [[nodiscard]] const char* language() const override { return "Listing"; }
  [[nodiscard]] QString description(int style) const override;
  [[nodiscard]] QColor defaultColor(int style) const override;
  void styleText(int start, int end) override;

  // One font for every style; labels and mnemonics in its bold cut.
  void SetFonts(const QFont& font);

  // The listing's lines as the pane shows them, with their typed spans at
  // the positions of that text, by line number; set before the text, which
  // is styled from them. A line whose text in the pane differs from the one
  // given here is plain.
  struct LineSpans {
    std::string line;
    std::vector<TextSpan> spans;
  };
  void SetLineSpans(std::vector<LineSpans> lines) { lines_ = std::move(lines); }

 private:
  std::vector<LineSpans> lines_;
};

}  // namespace quiva::gui
