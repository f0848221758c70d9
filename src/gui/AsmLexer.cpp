// The listing lexer: each line is styled from its typed spans.
#include "gui/AsmLexer.h"

#include <Qsci/qsciscintilla.h>

#include <span>
#include <string_view>
#include <vector>

#include "gui/ListingTokens.h"

namespace quiva::gui {

namespace {

constexpr int kStyleCount = 8;

int StyleOf(ListingToken kind) { return static_cast<int>(kind); }

}  // namespace

AsmLexer::AsmLexer(QObject* parent) : QsciLexerCustom(parent) {}

QString AsmLexer::description(int style) const {
  switch (static_cast<ListingToken>(style)) {
    case ListingToken::Plain:
      return QStringLiteral("Default");
    case ListingToken::Address:
      return QStringLiteral("Address");
    case ListingToken::Label:
      return QStringLiteral("Label");
    case ListingToken::Mnemonic:
      return QStringLiteral("Mnemonic");
    case ListingToken::Register:
      return QStringLiteral("Register");
    case ListingToken::Number:
      return QStringLiteral("Number");
    case ListingToken::Keyword:
      return QStringLiteral("Operand size");
    case ListingToken::Name:
      return QStringLiteral("Name");
  }
  return {};
}

QColor AsmLexer::defaultColor(int style) const {
  switch (static_cast<ListingToken>(style)) {
    case ListingToken::Plain:
      return QColor(0x00, 0x00, 0x00);
    case ListingToken::Address:
      return QColor(0x80, 0x80, 0x80);
    case ListingToken::Label:
      return QColor(0x80, 0x00, 0x00);
    case ListingToken::Mnemonic:
      return QColor(0x00, 0x00, 0x80);
    case ListingToken::Register:
      return QColor(0x00, 0x70, 0x00);
    case ListingToken::Number:
      return QColor(0x80, 0x00, 0x80);
    case ListingToken::Keyword:
      return QColor(0x40, 0x40, 0x40);
    case ListingToken::Name:
      return QColor(0x00, 0x60, 0x80);
  }
  return QsciLexerCustom::defaultColor(style);
}

void AsmLexer::SetFonts(const QFont& font) {
  QFont bold = font;
  bold.setBold(true);
  for (int style = 0; style < kStyleCount; ++style) setFont(font, style);
  setFont(bold, StyleOf(ListingToken::Label));
  setFont(bold, StyleOf(ListingToken::Mnemonic));
  setDefaultFont(font);
}

void AsmLexer::styleText(int start, int end) {
  QsciScintilla* pane = editor();
  if (pane == nullptr) return;
  const long firstLine = pane->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
  const long lastLine = pane->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, end);
  startStyling(
      static_cast<int>(pane->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine)));
  std::vector<char> line;
  for (long n = firstLine; n <= lastLine; ++n) {
    const long length = pane->SendScintilla(QsciScintillaBase::SCI_LINELENGTH, n);
    if (length <= 0) continue;
    line.assign(static_cast<std::size_t>(length) + 1, '\0');
    pane->SendScintilla(QsciScintillaBase::SCI_GETLINE, static_cast<unsigned long>(n), line.data());
    const std::string_view text(line.data(), static_cast<std::size_t>(length));
    std::span<const TextSpan> typed;
    if (static_cast<std::size_t>(n) < lines_.size() &&
        text.substr(0, text.find_first_of("\r\n")) == lines_[static_cast<std::size_t>(n)].line) {
      typed = lines_[static_cast<std::size_t>(n)].spans;
    }
    for (const ListingSpan& span : TokenizeListingLine(text, typed)) {
      setStyling(static_cast<int>(span.length), StyleOf(span.kind));
    }
  }
}

}  // namespace quiva::gui
