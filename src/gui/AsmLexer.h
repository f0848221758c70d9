// Colouring of the disassembly pane by the token kinds of the listing.
#pragma once

#include <Qsci/qscilexercustom.h>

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
};

}  // namespace quiva::gui
