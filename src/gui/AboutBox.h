// The about box: the title, the maker's notice and the website label, which
// underlines itself under the mouse and, clicked, opens the website and
// closes the box. Shown without making it modal.
#pragma once

#include <QWidget>

class QLabel;

namespace quiva::gui {

class Prompts;

class TfAbout final : public QWidget {
  Q_OBJECT

 public:
  explicit TfAbout(Prompts& prompts);

  // Centres the box on the screen and shows it.
  void ShowBox();
  // The website label's click: the website, then the box closes.
  void Label3Click();

  QLabel* Label1;  // the title
  QLabel* Label2;  // the maker's notice
  QLabel* Label3;  // "Please, visit our website"

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Prompts& prompts_;
};

}  // namespace quiva::gui
