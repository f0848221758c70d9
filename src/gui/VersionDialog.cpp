// The version choice dialog.
#include "gui/VersionDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/VersionChoices.h"
#include "core/VmtLayout.h"
#include "gui/EditorPane.h"
#include "gui/ImageText.h"
#include "gui/Prompts.h"

namespace quiva::gui {

std::optional<QString> VersionTextRefusal(const QString& text) {
  // The core's own reading of a version text, without setting its layout.
  const std::optional<std::string> bytes = ToImageText(text);
  VmtLayout layout{};
  if (bytes && LayoutOfCompiler(CompilerNumberOf(*bytes), layout)) return std::nullopt;
  QString refusal = QStringLiteral("\"%1\" names no compiler version; use one of:").arg(text);
  for (const char* choice : kVersionChoices) {
    refusal += QStringLiteral("\n  \"%1\"").arg(QString::fromLatin1(choice));
  }
  return refusal;
}

// A close button, which cancels like Escape; nothing to minimize or maximize.
TfSelectDelphiVer::TfSelectDelphiVer(Prompts& prompts)
    : QDialog(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      prompts_(prompts) {
  setObjectName(QStringLiteral("fSelectDelphiVer"));
  setWindowTitle(QStringLiteral("Select Delphi Version"));
  setFont(DialogFont());

  Label1 = new QLabel(
      QStringLiteral("Delphi version wasn't detected automatically. Please, choose it from the "
                     "list below. If no objects will be found then it is probably wrong version "
                     "or not Delphi file."),
      this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextFormat(Qt::PlainText);
  Label1->setWordWrap(true);

  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  for (const char* choice : kVersionChoices) ComboBox1->addItem(QString::fromLatin1(choice));
  ComboBox1->setCurrentIndex(0);
  Label1->setBuddy(ComboBox1);

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(4);
  layout->addWidget(Label1);
  layout->addWidget(ComboBox1);
  layout->addLayout(buttons);
  // The designed client area, or more where a substitute font needs it. A
  // fixed size also tells the window manager that the dialog has nothing to
  // maximize: its title bar offers only the close button.
  setFixedSize(342, qMax(106, layout->heightForWidth(342)));
}

QString TfSelectDelphiVer::Text() const { return ComboBox1->currentText(); }

void TfSelectDelphiVer::accept() {
  if (const std::optional<QString> refusal = VersionTextRefusal(Text())) {
    prompts_.Notice(this, *refusal);
    ComboBox1->setFocus();
    if (QLineEdit* field = ComboBox1->lineEdit()) field->selectAll();
    return;
  }
  QDialog::accept();
}

}  // namespace quiva::gui
