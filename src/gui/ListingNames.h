// The names beside the disassembly pane's lines: after each listing, the
// names a line refers to (imports, exports, methods, classes, text constants)
// are shown with it as an annotation in a quieter style, never as part of the
// line's text, so double-click reading and the listing's
// text stay as they are. "Show names" in the pane's context menu turns them
// on and off; the choice is kept in the layout store beside the nine layout
// values.
#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/AnalysisViews.h"
#include "core/TextSpan.h"
#include "flow/CodeMap.h"
#include "symbols/GoToTarget.h"
#include "symbols/SymbolIndex.h"

class QAction;
class QMenu;
class QSettings;
class QsciScintilla;

namespace quiva::gui {

// The key of the "Show names" choice in the layout store; 1 shows, 0 hides.
inline constexpr const char* kShowNamesKey = "listing.shownames";

// The choice as stored: on unless the store holds a 32-bit 0 under the key.
[[nodiscard]] bool ReadShowNames(const QSettings& store);
void WriteShowNames(QSettings& store, bool shown);

// The key of the "Whole routine" choice: the pane lists the routine that code
// discovery found around the address, by its extent, instead of stopping at
// the first return. Stored and read as "Show names" is; on by default.
inline constexpr const char* kWholeRoutineKey = "listing.wholeroutine";
[[nodiscard]] bool ReadWholeRoutine(const QSettings& store);
void WriteWholeRoutine(QSettings& store, bool whole);

class ListingNames final : public QObject {
  Q_OBJECT

 public:
  // Adds the checkable "Show names" item (object name "ShowNames1") and the
  // checkable "Whole routine" item ("WholeRoutine1") to menu.
  ListingNames(QsciScintilla& pane, QMenu& menu);

  // Annotates the pane's lines, which are the listing's lines as written
  // (image bytes) with their typed spans, over the analysis's symbol index.
  // With routine, the lines are its whole listing: short jumps' targets and
  // the fields reached through Self are named too, and no text constant
  // inside discovered code.
  void Show(AnalysisViews& analysis, const std::vector<std::string>& lines,
            const std::vector<std::vector<TextSpan>>& spans, const Routine* routine = nullptr);
  // Removes every annotation (the file is closed).
  void Clear();

  // What the go-to dialog's text stands for, over the symbol index of the
  // open file (symbols/GoToTarget.h): `name` is the text as the image would
  // hold it, `typedAddress` the dialog's reading of it as an address.
  [[nodiscard]] GoToTarget ReadGoTo(AnalysisViews& analysis, const std::optional<std::string>& name,
                                    std::optional<std::uint32_t> typedAddress);

  [[nodiscard]] bool Shown() const;
  void SetShown(bool shown);
  [[nodiscard]] QAction* Action() const { return action_; }
  [[nodiscard]] bool WholeRoutine() const;
  void SetWholeRoutine(bool whole);
  [[nodiscard]] QAction* WholeRoutineAction() const { return wholeRoutine_; }
  // The names annotating a pane line, "" for none.
  [[nodiscard]] QString NamesAt(int line) const;

 private:
  QsciScintilla& pane_;
  QAction* action_ = nullptr;
  QAction* wholeRoutine_ = nullptr;
  int style_ = 0;
};

}  // namespace quiva::gui
