// The listing's find bar.
#include "gui/ListingFindBar.h"

#include <Qsci/qsciscintilla.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "gui/ListingNames.h"

namespace quiva::gui {

namespace {

std::array<int, 4> SelectionOf(const QsciScintilla& pane) {
  std::array<int, 4> s{};
  pane.getSelection(&s[0], &s[1], &s[2], &s[3]);
  // With no selection, the cursor fills both ends. The array then always holds a range that Find
  // can start from and compare with lastSelection_.
  if (s[0] < 0) {
    pane.getCursorPosition(&s[0], &s[1]);
    s[2] = s[0];
    s[3] = s[1];
  }
  return s;
}

// The text of one pane line without its break, so that its length is the last column setSelection
// accepts on it.
QString PaneLine(const QsciScintilla& pane, int line) { return WithoutLineBreak(pane.text(line)); }

}  // namespace

ListingFindBar::ListingFindBar(QsciScintilla& pane, const ListingNames& names, QWidget* parent)
    : QWidget(parent), pane_(pane), names_(names) {
  setObjectName(QStringLiteral("ListingFind"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(4);
  layout->addWidget(new QLabel(QStringLiteral("Find:"), this));
  text_ = new QLineEdit(this);
  text_->setObjectName(QStringLiteral("ListingFindText"));
  text_->setClearButtonEnabled(true);
  // Return, Shift+Return and Escape in the text field are handled in eventFilter.
  text_->installEventFilter(this);
  layout->addWidget(text_, 1);
  // Each call appends a button to the layout, so the call order sets their order in the bar:
  // Previous, Next, the status label, then Close.
  const auto button = [this, layout](const QString& name, const QString& caption,
                                     const QString& hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    layout->addWidget(b);
    return b;
  };
  connect(button(QStringLiteral("ListingFindPrevious"), QStringLiteral("Previous"),
                 QStringLiteral("Find the previous match (Shift+F3)")),
          &QToolButton::clicked, this, [this] { FindPrevious(); });
  connect(button(QStringLiteral("ListingFindNext"), QStringLiteral("Next"),
                 QStringLiteral("Find the next match (F3)")),
          &QToolButton::clicked, this, [this] { FindNext(); });
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("ListingFindStatus"));
  layout->addWidget(status_, 1);
  QToolButton* close = button(QStringLiteral("ListingFindClose"), QString(),
                              QStringLiteral("Close the find bar (Esc)"));
  close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  connect(close, &QToolButton::clicked, this, [this] { Close(); });

  // A new listing: the last match means nothing there.
  connect(&pane_, &QsciScintilla::textChanged, this, [this] { last_.reset(); });
  // Typing finds as it goes, from where the last match began.
  connect(text_, &QLineEdit::textEdited, this, [this] { Find(SearchDirection::Forward, true); });

  // F3 and Shift+F3 in the pane and in the bar.
  for (QWidget* where : {static_cast<QWidget*>(&pane_), static_cast<QWidget*>(this)}) {
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), where);
    // This fires only while focus is in the widget or its children; one shortcut pair is made for
    // the pane and one for the bar.
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] { FindNext(); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), where);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previous, &QShortcut::activated, this, [this] { FindPrevious(); });
  }
  hide();
}

void ListingFindBar::Open() {
  int lineFrom = 0;
  int indexFrom = 0;
  int lineTo = 0;
  int indexTo = 0;
  pane_.getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
  // Only a nonempty selection within one line replaces the search text; otherwise the previous
  // text is kept.
  if (lineFrom >= 0 && lineFrom == lineTo && indexFrom != indexTo) {
    text_->setText(pane_.selectedText());
  }
  show();
  text_->setFocus(Qt::ShortcutFocusReason);
  // The whole text is selected, so typing replaces it.
  text_->selectAll();
}

bool ListingFindBar::FindNext() { return Find(SearchDirection::Forward, false); }

bool ListingFindBar::FindPrevious() { return Find(SearchDirection::Backward, false); }

QString ListingFindBar::Status() const { return status_->text(); }

QStringList ListingFindBar::ShownLines() const {
  QStringList lines;
  const int count = pane_.lines();
  const bool withNames = names_.Shown();
  for (int i = 0; i < count; ++i) {
    // The search runs over the lines as shown, names included while they are shown, so a match can
    // lie past the end of the pane's own text.
    lines << ShownLineText(PaneLine(pane_, i), withNames ? names_.NamesAt(i) : QString());
  }
  return lines;
}

bool ListingFindBar::Find(SearchDirection direction, bool fromSelectionStart) {
  const QString text = text_->text();
  if (text.isEmpty()) {
    status_->clear();
    return false;
  }
  if (isHidden()) show();
  const QStringList lines = ShownLines();
  const std::array<int, 4> selection = SelectionOf(pane_);
  int line = selection[0];
  int column = selection[1];
  const bool forward = direction == SearchDirection::Forward;
  // The last match counts only while the pane's selection is still the one Select made. F3 goes on
  // after it: a match at column 10 with length 4 continues from column 14. Typing restarts at
  // column 10, so the longer text can match in the same place.
  if (last_ && selection == lastSelection_) {
    // Where the last match was, which may lie in the names beside a line.
    line = last_->line;
    column = last_->column + (forward && !fromSelectionStart ? last_->length : 0);
  } else if (forward && !fromSelectionStart) {
    line = selection[2];
    column = selection[3];
  }
  const std::optional<ListingMatch> match = FindInListing(lines, text, line, column, direction);
  if (!match) {
    status_->setText(QStringLiteral("\"%1\" is not in the listing").arg(text));
    return false;
  }
  Select(*match);
  if (!match->wrapped) {
    status_->clear();
  } else {
    status_->setText(forward ? QStringLiteral("Passed the end, continued from the top")
                             : QStringLiteral("Passed the top, continued from the end"));
  }
  return true;
}

void ListingFindBar::Select(const ListingMatch& match) {
  const int textLength = static_cast<int>(PaneLine(pane_, match.line).size());
  // A match that starts in the text is selected up to the text's end at most, even if it runs on
  // into the names.
  if (match.column < textLength) {
    pane_.setSelection(match.line, match.column, match.line,
                       std::min(match.column + match.length, textLength));
  } else {
    // In the names beside the line: the line stands for them.
    pane_.setSelection(match.line, 0, match.line, textLength);
  }
  pane_.ensureLineVisible(match.line);
  last_ = match;
  // Read back from the pane, so the next Find compares it with exactly what SelectionOf will
  // report.
  lastSelection_ = SelectionOf(pane_);
}

void ListingFindBar::Close() {
  hide();
  pane_.setFocus(Qt::OtherFocusReason);
}

bool ListingFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (key->modifiers() & Qt::ShiftModifier) {
          FindPrevious();
        } else {
          FindNext();
        }
        // Returning true consumes the key, so the line edit never sees it.
        return true;
      case Qt::Key_Escape:
        Close();
        return true;
      default:
        break;
    }
  }
  // Every other event takes its normal course.
  return QWidget::eventFilter(watched, event);
}

}  // namespace quiva::gui
