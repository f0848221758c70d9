// The disassembly pane: the editor that shows one routine's listing, the line
// view the core lists into, and what the user does in it. A double-click (or
// Enter, the keyboard's double-click) reads the selected word together with
// the character before it as an integer, and the pane offers that value as an
// address to go to; the "G" key asks for an address, Esc goes back. Whether a
// value is an address of the file, and going there, is the main window's.
#pragma once

#include <QObject>
#include <QPoint>
#include <cstdint>
#include <memory>
#include <optional>

class QsciScintilla;
class QWidget;

namespace quiva::gui {

class PaneLineView;

class ListingPane final : public QObject {
  Q_OBJECT

 public:
  // The editor is created with the object name it gets (SynEdit1 in the
  // main window) and is parented when the window lays it out.
  ListingPane(const QString& editorName, QObject* parent);
  ~ListingPane() override;

  [[nodiscard]] QsciScintilla& Editor() const { return *editor_; }
  // Where the core writes a listing.
  [[nodiscard]] PaneLineView& Lines() const { return *lines_; }
  // Empties the pane.
  void Clear();

  // The value the selection reads as, with the character before it; nullopt
  // when it does not read (see ListingClick.h).
  [[nodiscard]] std::optional<std::uint32_t> SelectedValue() const;

 Q_SIGNALS:
  // A double-click or Enter read this value; not yet checked against the file.
  void AddressChosen(std::uint32_t value);
  // The "G" key.
  void GoToAsked();
  // The Esc key.
  void BackAsked();
  // The context menu, at a point on the screen.
  void MenuAsked(QPoint globalPos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QsciScintilla* editor_;
  std::unique_ptr<PaneLineView> lines_;
};

}  // namespace quiva::gui
