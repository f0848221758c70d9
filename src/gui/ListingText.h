// The disassembly pane's lines as the user reads them: each line's text with
// the names shown beside it, the lines a selection covers, and the search
// through them. Plain functions over the shown texts, so that copying and
// searching are tested without a window.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quiva::gui {

// A pane line's text (as the editor gives it) without its line break.
[[nodiscard]] QString WithoutLineBreak(QString line);

// A line as shown with its names: the text, two blanks and the names note,
// the way quiva-cli writes names beside a line; the text alone without names.
[[nodiscard]] QString ShownLineText(const QString& text, const QString& names);

// The lines a selection covers, first and last (inclusive). A selection that
// ends at the start of a line does not take that line; without a selection
// (from equal to to) it is the caret's line.
struct LineRange {
  int first = 0;
  int last = 0;
  friend bool operator==(const LineRange&, const LineRange&) = default;
};
[[nodiscard]] LineRange SelectedLines(int lineFrom, int indexFrom, int lineTo, int indexTo);

// The shown lines of range, each ended by a line break: what "Copy with
// names" puts on the clipboard. Lines outside `lines` are left out.
[[nodiscard]] QString JoinShownLines(const QStringList& lines, LineRange range);

enum class SearchDirection { Forward, Backward };

struct ListingMatch {
  int line = 0;
  int column = 0;  // in the shown line, in characters
  int length = 0;
  bool wrapped = false;  // found only after passing the end (or the start)
  friend bool operator==(const ListingMatch&, const ListingMatch&) = default;
};

// The next occurrence of text (case aside) in the shown lines, from the
// position (line, column): forward, the first that starts at or after it;
// backward, the last that starts before it. The search runs on past the
// last line to the first (or the other way) and comes back to where it
// began, so every occurrence is found wherever the search starts. nullopt for
// an empty text or when nothing matches; a position off the lines starts at
// the nearest end.
[[nodiscard]] std::optional<ListingMatch> FindInListing(const QStringList& lines,
                                                        const QString& text, int line, int column,
                                                        SearchDirection direction);

}  // namespace quiva::gui
