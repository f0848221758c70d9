// The disassembly pane and its events.
#include "gui/ListingPane.h"

#include <Qsci/qsciscintilla.h>

#include <QKeyEvent>
#include <string_view>

#include "gui/EditorPane.h"
#include "gui/ListingClick.h"

namespace quiva::gui {

// The line view is built over the editor made just before it; members are initialised in
// declaration order, editor_ first.
ListingPane::ListingPane(const QString& editorName, QObject* parent)
    : QObject(parent),
      editor_(MakeListingPane(nullptr, editorName)),
      lines_(std::make_unique<PaneLineView>(*editor_)) {
  // The pane builds no menu. It only reports where one was asked for, turned into screen
  // coordinates.
  editor_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(editor_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { Q_EMIT MenuAsked(editor_->mapToGlobal(at)); });
  // A double-click whose selection reads no value does nothing. One that does is emitted only once
  // the editor's mouse handling has returned.
  connect(editor_, &QsciScintillaBase::SCN_DOUBLECLICK, this, [this](int, int, int) {
    const std::optional<std::uint32_t> value = SelectedValue();
    if (!value) return;
    // The editor is still inside its own mouse handling: the new listing
    // waits until that is over.
    QMetaObject::invokeMethod(
        this, [this, address = *value] { Q_EMIT AddressChosen(address); }, Qt::QueuedConnection);
  });
  // Watching both the editor and its viewport catches the keys whichever of the two receives them.
  editor_->installEventFilter(this);
  editor_->viewport()->installEventFilter(this);
}

// The editor belongs to the window it is laid out in.
ListingPane::~ListingPane() = default;

void ListingPane::Clear() {
  // The clearing is bracketed as a single update of the view.
  lines_->BeginUpdate();
  lines_->ClearAll();
  lines_->EndUpdate();
}

std::optional<std::uint32_t> ListingPane::SelectedValue() const {
  using Base = QsciScintillaBase;
  // Scintilla gives the selection in bytes of its UTF-8 text. SCI_COUNTCHARACTERS turns each end
  // into a character count from the start, which is the index ClickedValue reads in the UTF-16
  // text. For example, with "é1" and a selection from byte 2, start is 1.
  const long startByte = editor_->SendScintilla(Base::SCI_GETSELECTIONSTART);
  const long endByte = editor_->SendScintilla(Base::SCI_GETSELECTIONEND);
  const auto start =
      static_cast<std::size_t>(editor_->SendScintilla(Base::SCI_COUNTCHARACTERS, 0UL, startByte));
  const auto end =
      static_cast<std::size_t>(editor_->SendScintilla(Base::SCI_COUNTCHARACTERS, 0UL, endByte));
  const QString whole = editor_->text();
  return ClickedValue(std::u16string_view(reinterpret_cast<const char16_t*>(whole.utf16()),
                                          static_cast<std::size_t>(whole.size())),
                      start, end);
}

bool ListingPane::eventFilter(QObject* watched, QEvent* event) {
  const bool mine = watched == editor_ || watched == editor_->viewport();
  // Only key presses on the editor reach the switch; every other event goes on as usual.
  if (!mine || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  switch (static_cast<QKeyEvent*>(event)->key()) {
    // G, Esc and Enter are consumed here, so the editor never receives them.
    case Qt::Key_G:
      Q_EMIT GoToAsked();
      return true;
    case Qt::Key_Escape:
      Q_EMIT BackAsked();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // The keyboard's double-click: the word at the caret.
      using Base = QsciScintillaBase;
      // Selects the word around the caret as a double-click would, then reads it through
      // SelectedValue. Unlike a double-click, the signal is emitted at once, not queued.
      const long at = editor_->SendScintilla(Base::SCI_GETCURRENTPOS);
      const long from = editor_->SendScintilla(Base::SCI_WORDSTARTPOSITION, at, 1L);
      const long to = editor_->SendScintilla(Base::SCI_WORDENDPOSITION, at, 1L);
      editor_->SendScintilla(Base::SCI_SETSEL, from, to);
      if (const std::optional<std::uint32_t> value = SelectedValue()) Q_EMIT AddressChosen(*value);
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace quiva::gui
