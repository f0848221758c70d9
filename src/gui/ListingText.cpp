// Copying and searching the shown listing lines.
#include "gui/ListingText.h"

#include <algorithm>

namespace quiva::gui {

// Chops every trailing \n and \r, so "mov\r\n" becomes "mov" and a line of breaks alone becomes
// "".
QString WithoutLineBreak(QString line) {
  while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return line;
}

QString ShownLineText(const QString& text, const QString& names) {
  // Example: the text "mov eax, 1" with the names "Foo" gives "mov eax, 1  Foo".
  return names.isEmpty() ? text : text + QStringLiteral("  ") + names;
}

LineRange SelectedLines(int lineFrom, int indexFrom, int lineTo, int indexTo) {
  // A backward selection is put in order first, so (5,3)-(2,0) becomes (2,0)-(5,3).
  if (lineTo < lineFrom || (lineTo == lineFrom && indexTo < indexFrom)) {
    std::swap(lineFrom, lineTo);
    std::swap(indexFrom, indexTo);
  }
  const bool empty = lineFrom == lineTo && indexFrom == indexTo;
  if (!empty && lineTo > lineFrom && indexTo == 0) --lineTo;
  return {lineFrom, lineTo};
}

QString JoinShownLines(const QStringList& lines, LineRange range) {
  QString joined;
  const int first = std::max(range.first, 0);
  const int last = std::min(range.last, static_cast<int>(lines.size()) - 1);
  for (int i = first; i <= last; ++i) joined += lines[i] + QLatin1Char('\n');
  return joined;
}

namespace {

// The first match in line at or after `from`, nullopt when none.
std::optional<int> FirstFrom(const QString& line, const QString& text, int from) {
  // A start at the line's very end is allowed; a start past it finds nothing without searching.
  if (from > line.size()) return std::nullopt;
  const qsizetype at = line.indexOf(text, from, Qt::CaseInsensitive);
  return at < 0 ? std::nullopt : std::optional<int>(static_cast<int>(at));
}

// The last match in line that starts before `before` (the whole line for -1
// meaning none), nullopt when none.
std::optional<int> LastBefore(const QString& line, const QString& text, int before) {
  // A start of 0 leaves nothing before it. Otherwise lastIndexOf searches from before-1, so a
  // match must start at or before that index; for example, a before of 5 searches from index 4.
  if (before == 0) return std::nullopt;
  const qsizetype from = before < 0 ? -1 : before - 1;
  const qsizetype at = line.lastIndexOf(text, from, Qt::CaseInsensitive);
  return at < 0 ? std::nullopt : std::optional<int>(static_cast<int>(at));
}

}  // namespace

std::optional<ListingMatch> FindInListing(const QStringList& lines, const QString& text, int line,
                                          int column, SearchDirection direction) {
  const int count = static_cast<int>(lines.size());
  if (text.isEmpty() || count == 0) return std::nullopt;
  // A line before the first starts at the first line's start; a line past the last starts at the
  // last line's end.
  if (line < 0) {
    line = 0;
    column = 0;
  } else if (line >= count) {
    line = count - 1;
    column = static_cast<int>(lines[line].size());
  }
  // Example: column 50 on a 10-character line becomes 10.
  column = std::clamp(column, 0, static_cast<int>(lines[line].size()));
  const int length = static_cast<int>(text.size());
  const auto match = [&](int at, int where, bool wrapped) {
    return ListingMatch{at, where, length, wrapped};
  };

  // Forward search takes four passes: the start line from the column, the lines after it, the
  // lines before it (wrapped), and last the start line before the column (wrapped). From (3,5),
  // with the only match at (3,2), the last pass finds it, marked wrapped.
  if (direction == SearchDirection::Forward) {
    if (const auto at = FirstFrom(lines[line], text, column)) return match(line, *at, false);
    for (int i = line + 1; i < count; ++i) {
      if (const auto at = FirstFrom(lines[i], text, 0)) return match(i, *at, false);
    }
    for (int i = 0; i < line; ++i) {
      if (const auto at = FirstFrom(lines[i], text, 0)) return match(i, *at, true);
    }
    // Back at the start line: what lies before the column.
    if (const auto at = FirstFrom(lines[line], text, 0); at && *at < column) {
      return match(line, *at, true);
    }
    return std::nullopt;
  }

  // Backward search mirrors this: the start line before the column, each earlier line's last
  // match, then the last line down to the one after the start (wrapped), and last the start line
  // at or after the column (wrapped).
  if (const auto at = LastBefore(lines[line], text, column)) return match(line, *at, false);
  for (int i = line - 1; i >= 0; --i) {
    if (const auto at = LastBefore(lines[i], text, -1)) return match(i, *at, false);
  }
  for (int i = count - 1; i > line; --i) {
    if (const auto at = LastBefore(lines[i], text, -1)) return match(i, *at, true);
  }
  // A match starting exactly at the column is only found here, marked wrapped, because the first
  // pass takes only starts before the column.
  if (const auto at = LastBefore(lines[line], text, -1); at && *at >= column) {
    return match(line, *at, true);
  }
  return std::nullopt;
}

}  // namespace quiva::gui
