// The listing's lines as read and copied, and the search through them,
// without a window.
#include <gtest/gtest.h>

#include "gui/ListingText.h"

namespace quiva::gui {
namespace {

// ShownLineText puts two spaces between the line and its names, as in "ret  ; kernel32...". Empty
// names leave the line as it is. WithoutLineBreak drops a trailing "\r\n" and leaves a line
// without one unchanged.
TEST(ListingText, ALineWithItsNamesReadsAsQuivaCliWritesIt) {
  EXPECT_EQ(ShownLineText(QStringLiteral("00401000 call    $00401234"),
                          QStringLiteral("; kernel32.GetModuleHandleA")),
            QStringLiteral("00401000 call    $00401234  ; kernel32.GetModuleHandleA"));
  EXPECT_EQ(ShownLineText(QStringLiteral("00401005 ret"), QString()),
            QStringLiteral("00401005 ret"));
  EXPECT_EQ(WithoutLineBreak(QStringLiteral("ret\r\n")), QStringLiteral("ret"));
  EXPECT_EQ(WithoutLineBreak(QStringLiteral("ret")), QStringLiteral("ret"));
}

TEST(ListingText, TheLinesASelectionCovers) {
  struct Case {
    const char* what;
    // Both ends of the selection, as line and index within it; the end may come before the start.
    int lineFrom, indexFrom, lineTo, indexTo;
    LineRange expected;
  };
  const Case cases[] = {
      {"no selection: the caret's line", 3, 5, 3, 5, {3, 3}},
      {"within one line", 2, 0, 2, 7, {2, 2}},
      {"over three lines", 1, 4, 3, 2, {1, 3}},
      {"ending at the start of a line leaves it out", 1, 0, 3, 0, {1, 2}},
      {"whole line by its break", 4, 0, 5, 0, {4, 4}},
      {"backwards", 3, 2, 1, 4, {1, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectedLines(c.lineFrom, c.indexFrom, c.lineTo, c.indexTo), c.expected) << c.what;
  }
  // JoinShownLines ends each line, the last one included, with "\n". A range running past the list
  // stops at its last line, so {2, 9} over three lines gives only "c\n". An empty list gives an
  // empty string.
  const QStringList lines = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  EXPECT_EQ(JoinShownLines(lines, {1, 2}), QStringLiteral("b\nc\n"));
  EXPECT_EQ(JoinShownLines(lines, {2, 9}), QStringLiteral("c\n")) << "past the end";
  EXPECT_EQ(JoinShownLines({}, {0, 0}), QString());
}

TEST(ListingText, FindRunsOnPastEitherEndAndComesBackToTheStart) {
  const QStringList lines = {
      QStringLiteral("start:"),
      QStringLiteral("00401000 call    $00401234  ; kernel32.GetModuleHandleA"),
      QStringLiteral("00401005 mov     edx, $00402000  ; \"Caption\""),
      QStringLiteral("0040100A call    dword ptr [$00403000]  ; user32.MessageBoxW"),
      QStringLiteral("00401010 ret"),
  };
  using D = SearchDirection;
  // In the cases below, a match reads as line, column, length of the text, and a flag set once the
  // search has gone round an end of the lines.
  struct Case {
    const char* what;
    const char* text;
    int line, column;
    D direction;
    std::optional<ListingMatch> expected;
  };
  const Case cases[] = {
      {"from the top", "call", 0, 0, D::Forward, ListingMatch{1, 9, 4, false}},
      {"case aside", "CALL", 0, 0, D::Forward, ListingMatch{1, 9, 4, false}},
      {"at the position itself", "call", 1, 9, D::Forward, ListingMatch{1, 9, 4, false}},
      {"the next one", "call", 1, 10, D::Forward, ListingMatch{3, 9, 4, false}},
      {"past the end to the top", "call", 3, 10, D::Forward, ListingMatch{1, 9, 4, true}},
      {"back to the start line's front", "start", 0, 2, D::Forward, ListingMatch{0, 0, 5, true}},
      {"in the names beside a line", "messagebox", 0, 0, D::Forward,
       ListingMatch{3, 49, 10, false}},
      {"backward: the one before", "call", 3, 9, D::Backward, ListingMatch{1, 9, 4, false}},
      {"backward past the top", "call", 1, 9, D::Backward, ListingMatch{3, 9, 4, true}},
      {"backward in the start line", "00", 1, 20, D::Backward, ListingMatch{1, 18, 2, false}},
      {"backward round to the start line's rest", "ret", 4, 0, D::Backward,
       ListingMatch{4, 9, 3, true}},
      {"a position past the lines", "ret", 99, 0, D::Backward, ListingMatch{4, 9, 3, false}},
      {"a position before them", "start", -3, 7, D::Forward, ListingMatch{0, 0, 5, false}},
      {"a column past the line", "ret", 4, 99, D::Forward, ListingMatch{4, 9, 3, true}},
      {"not there", "jmp", 2, 3, D::Forward, std::nullopt},
      {"not there, backward", "jmp", 2, 3, D::Backward, std::nullopt},
      {"an empty text", "", 0, 0, D::Forward, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindInListing(lines, QString::fromLatin1(c.text), c.line, c.column, c.direction),
              c.expected)
        << c.what;
  }
  // With no lines at all there is nothing to find, whatever the position.
  EXPECT_EQ(FindInListing({}, QStringLiteral("ret"), 0, 0, D::Forward), std::nullopt)
      << "an empty pane";
}

}  // namespace
}  // namespace quiva::gui
