// Setting up and filling the editor panes.
#include "gui/EditorPane.h"

#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include "gui/AsmLexer.h"
#include "gui/ImageText.h"

namespace quiva::gui {

namespace {

QString FirstFamily(const QStringList& wanted, const QString& fallback) {
  const QStringList present = QFontDatabase::families();
  for (const QString& family : wanted) {
    if (present.contains(family, Qt::CaseInsensitive)) return family;
  }
  return fallback;
}

QString JoinLines(const TextList& lines) {
  QString text;
  bool first = true;
  for (const TextListEntry& line : lines) {
    if (!first) text += QStringLiteral("\r\n");
    first = false;
    text += FromImageLine(line.text);
  }
  return text;
}

}  // namespace

QFont EditorFont() {
  static const QString family =
      FirstFamily({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                   QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Mono")},
                  QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  QFont font(family);
  // 13 pixels, given in points: the editor sizes its styles by point size
  // and takes a font sized in pixels for a size of nothing.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  font.setPointSizeF(13.0 * 72.0 / (dpi > 0 ? dpi : 96.0));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

QFont DialogFont() {
  QFont font(FirstFamily({QStringLiteral("Tahoma")}, QApplication::font().family()));
  font.setPixelSize(11);
  return font;
}

QsciScintilla* MakeEditorPane(QWidget* parent, const QString& name, QsciLexer* lexer) {
  auto* pane = new QsciScintilla(parent);
  pane->setObjectName(name);
  pane->setUtf8(true);
  pane->setEolMode(QsciScintilla::EolWindows);
  pane->setWrapMode(QsciScintilla::WrapNone);
  pane->setFont(EditorFont());
  if (lexer != nullptr) {
    lexer->setParent(pane);
    lexer->setDefaultFont(EditorFont());
    if (auto* listing = qobject_cast<AsmLexer*>(lexer)) {
      listing->SetFonts(EditorFont());
    } else {
      lexer->setFont(EditorFont(), -1);
    }
    pane->setLexer(lexer);
  }
  // The gutter: a blank margin in front of the text.
  pane->setMarginWidth(0, 0);
  pane->setMarginType(1, QsciScintilla::SymbolMargin);
  pane->setMarginWidth(1, 30);
  pane->setMarginWidth(2, 0);
  pane->setReadOnly(true);
  // Files dropped on a pane go to the main window, which opens them.
  pane->setAcceptDrops(false);
  pane->viewport()->setAcceptDrops(false);
  return pane;
}

QsciScintilla* MakePascalPane(QWidget* parent, const QString& name) {
  return MakeEditorPane(parent, name, new QsciLexerPascal());
}

QsciScintilla* MakeListingPane(QWidget* parent, const QString& name) {
  return MakeEditorPane(parent, name, new AsmLexer());
}

void SetPaneLines(QsciScintilla& pane, const TextList* lines) {
  pane.setText(lines != nullptr ? JoinLines(*lines) : QString());
  pane.markerDeleteAll();
  pane.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
}

void ClearPane(QsciScintilla& pane) { SetPaneLines(pane, nullptr); }

namespace {

// The pane holds a line converted from image text, byte by byte: a name's
// bytes above 127 and its escaped control characters get longer. Each span
// moves to where its bytes went.
std::vector<TextSpan> ShownSpans(const std::string& line, const std::string& shown,
                                 std::span<const TextSpan> spans) {
  if (shown == line) return {spans.begin(), spans.end()};
  const auto shownLength = [&line](std::size_t bytes) {
    return static_cast<std::uint32_t>(
        FromImageLine(std::string_view(line).substr(0, bytes)).toUtf8().size());
  };
  std::vector<TextSpan> moved;
  moved.reserve(spans.size());
  for (TextSpan span : spans) {
    if (span.start > line.size() || span.length > line.size() - span.start) continue;
    const std::uint32_t start = shownLength(span.start);
    span.length = shownLength(span.start + span.length) - start;
    span.start = start;
    moved.push_back(span);
  }
  return moved;
}

}  // namespace

void PaneLineView::ClearAll() {
  lines_.clear();
  spans_.clear();
  dirty_ = true;
  if (depth_ == 0) Flush();
}

void PaneLineView::Append(const std::string& line) { AppendWithSpans(line, {}); }

void PaneLineView::AppendWithSpans(const std::string& line, std::span<const TextSpan> spans) {
  lines_.push_back(line);
  spans_.emplace_back(spans.begin(), spans.end());
  dirty_ = true;
  if (depth_ == 0) Flush();
}

void PaneLineView::EndUpdate() {
  if (depth_ > 0) --depth_;
  if (depth_ == 0 && dirty_) Flush();
}

void PaneLineView::Flush() {
  dirty_ = false;
  if (auto* lexer = qobject_cast<AsmLexer*>(pane_.lexer())) {
    std::vector<AsmLexer::LineSpans> typed;
    typed.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const std::string shown = FromImageLine(lines_[i]).toStdString();
      typed.push_back({shown, ShownSpans(lines_[i], shown, spans_[i])});
    }
    lexer->SetLineSpans(std::move(typed));
  }
  QString text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += QStringLiteral("\r\n");
    text += FromImageLine(lines_[i]);
  }
  pane_.setText(text);
  pane_.markerDeleteAll();
  pane_.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
  pane_.update();
}

}  // namespace quiva::gui
