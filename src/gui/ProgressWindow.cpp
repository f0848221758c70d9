// The progress window.
#include "gui/ProgressWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "gui/EditorPane.h"
#include "gui/Placement.h"

namespace quiva::gui {

// Because the window is frameless, WindowFrame reports an empty frame at once, so CenterOnScreen
// places it in one pass with no wait for a frame.
TfProgress::TfProgress()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("fProgress"));
  setFont(DialogFont());
  // With a fixed size, centring always uses 365 by 84.
  setFixedSize(365, 84);

  Label1 = new QLabel(QStringLiteral("Progress"), this);
  // Whatever text it is given is shown as it stands.
  Label1->setTextFormat(Qt::PlainText);
  Label1->setObjectName(QStringLiteral("Label1"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(Label1, 0, Qt::AlignLeft);
  layout->addWidget(ProgressBar1);
}

void TfProgress::SetLabel(const QString& text) { Label1->setText(text); }

void TfProgress::ShowProgress() {
  CenterOnScreen(*this);
  show();
}

void TfProgress::SetPosition(int value, bool paint) {
  // With paint false, the new value is stored but not drawn until updates are enabled again.
  ProgressBar1->setUpdatesEnabled(paint);
  ProgressBar1->setValue(value);
}

void TfProgress::HideProgress() {
  // Updates are enabled again before hiding, so a later showing draws the bar even if the last
  // SetPosition passed false.
  ProgressBar1->setUpdatesEnabled(true);
  hide();
}

}  // namespace quiva::gui
