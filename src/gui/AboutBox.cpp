// The about box.
#include "gui/AboutBox.h"

#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include "gui/EditorPane.h"
#include "gui/Placement.h"
#include "gui/Prompts.h"

namespace quiva::gui {

// A tool window with no parent that stays on top; it is shown without being modal, and prompts_ is
// kept for the website click.
TfAbout::TfAbout(Prompts& prompts)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), prompts_(prompts) {
  setObjectName(QStringLiteral("fAbout"));
  setWindowTitle(QStringLiteral("About"));
  setFont(DialogFont());
  setFixedSize(290, 99);

  Label1 = new QLabel(QString::fromLatin1(kAppTitle), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont title = DialogFont();
  title.setBold(true);
  title.setPixelSize(16);
  Label1->setFont(title);
  Label1->setStyleSheet(QStringLiteral("color: blue;"));

  Label2 = new QLabel(QStringLiteral("A study tool for Delphi programs.\n"
                                     "Copyright (C) the QUIVA authors."),
                      this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setWordWrap(true);

  Label3 = new QLabel(QStringLiteral("Please, visit our website"), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setCursor(Qt::PointingHandCursor);
  // Strong focus lets the keyboard reach the label, so its key presses arrive in eventFilter.
  Label3->setFocusPolicy(Qt::StrongFocus);
  Label3->setToolTip(WebsiteUrl().toString());
  // Mouse and key events for Label3 go through eventFilter, which stands in for a click handler.
  Label3->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(4);
  for (QLabel* label : {Label1, Label2, Label3}) {
    // Plain text, so no label text is ever read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }

  // Escape closes the box from any of its widgets.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void TfAbout::ShowBox() {
  CenterOnScreen(*this);
  show();
  raise();
  activateWindow();
  // With focus on the website label, Enter or Space opens the website at once.
  Label3->setFocus();
}

void TfAbout::Label3Click() {
  OpenWebsite(prompts_, this);
  // The box closes after the website is opened.
  close();
}

bool TfAbout::eventFilter(QObject* watched, QEvent* event) {
  // Only Label3's events are handled here; all others go to the base filter unchanged.
  if (watched != Label3) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    // Under the mouse the label is underlined only; the other styles are cleared so that none is
    // left over.
    case QEvent::Enter: {
      QFont font = Label3->font();
      font.setBold(false);
      font.setItalic(false);
      font.setStrikeOut(false);
      font.setUnderline(true);
      Label3->setFont(font);
      break;
    }
    case QEvent::Leave: {
      QFont font = Label3->font();
      font.setBold(false);
      font.setItalic(false);
      font.setStrikeOut(false);
      font.setUnderline(false);
      Label3->setFont(font);
      break;
    }
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label3Click();
        // Returning true consumes the release so it goes no further.
        return true;
      }
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Enter, Return and Space all act like a click, while the label has focus.
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        Label3Click();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quiva::gui
