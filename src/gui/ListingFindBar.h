// The disassembly pane's find bar (Ctrl+F): a text box under the listing that
// finds the text in the lines as shown, names beside them included, forward
// (Enter, F3, "Next") or backward (Shift+Enter, Shift+F3, "Previous"),
// running on past either end. It says in the bar when the search ran past the
// end and when nothing matches. Esc closes the bar and leaves the listing
// where the search left it. A match in a line's names selects the line.
#pragma once

#include <QWidget>
#include <array>
#include <optional>

#include "gui/ListingText.h"

class QLabel;
class QLineEdit;
class QToolButton;
class QsciScintilla;

namespace quiva::gui {

class ListingNames;

class ListingFindBar final : public QWidget {
  Q_OBJECT

 public:
  ListingFindBar(QsciScintilla& pane, const ListingNames& names, QWidget* parent);

  // Shows the bar with its text selected and the focus in it; a selection
  // within one line of the pane becomes the text to find.
  void Open();
  // Finds the next or previous match from the pane's selection; false when
  // there is none (the bar then says so).
  bool FindNext();
  bool FindPrevious();

  [[nodiscard]] QLineEdit& TextBox() const { return *text_; }
  // What the bar says about the last search: "" after a plain find.
  [[nodiscard]] QString Status() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Find(SearchDirection direction, bool fromSelectionStart);
  [[nodiscard]] QStringList ShownLines() const;
  void Select(const ListingMatch& match);
  void Close();

  QsciScintilla& pane_;
  const ListingNames& names_;
  QLineEdit* text_;
  QLabel* status_;
  // The last match, and the selection it made: a match in the names, which
  // the pane cannot select, continues from here rather than from the line.
  std::optional<ListingMatch> last_;
  std::array<int, 4> lastSelection_ = {-1, -1, -1, -1};
};

}  // namespace quiva::gui
