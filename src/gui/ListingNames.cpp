// Annotations of the disassembly pane and the "Show names" choice.
#include "gui/ListingNames.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QMenu>
#include <QSettings>

#include "analysis/SelfFields.h"
#include "core/PeImage.h"
#include "symbols/LineNames.h"

namespace quiva::gui {

namespace {

// A style number past those the assembly lexer uses; annotations take their
// look from it (grey on the pane's background, the pane's font).
constexpr int kNamesStyle = 64;

}  // namespace

// Only an integer stored under the key can turn the names off. A missing key, or a value of any
// other type, reads as shown. For example, Int 0 gives false, UInt 5 gives true, and no value
// gives true.
bool ReadShowNames(const QSettings& store) {
  const QVariant value = store.value(QString::fromLatin1(kShowNamesKey));
  if (value.typeId() == QMetaType::Int) return value.toInt() != 0;
  if (value.typeId() == QMetaType::UInt) return value.toUInt() != 0;
  return true;
}

// The choice is written as a 32-bit Int, one of the two types ReadShowNames takes as a stored
// choice.
void WriteShowNames(QSettings& store, bool shown) {
  store.setValue(QString::fromLatin1(kShowNamesKey), static_cast<std::int32_t>(shown ? 1 : 0));
}

// Reads the same way as ReadShowNames: anything but a stored integer, a missing key included,
// leaves "Whole routine" on.
bool ReadWholeRoutine(const QSettings& store) {
  const QVariant value = store.value(QString::fromLatin1(kWholeRoutineKey));
  if (value.typeId() == QMetaType::Int) return value.toInt() != 0;
  if (value.typeId() == QMetaType::UInt) return value.toUInt() != 0;
  return true;
}

void WriteWholeRoutine(QSettings& store, bool whole) {
  store.setValue(QString::fromLatin1(kWholeRoutineKey), static_cast<std::int32_t>(whole ? 1 : 0));
}

// The pane is the parent, so this object lives as long as the pane. Both items start checked. Only
// "Show names" is acted on here; the "Whole routine" toggle is for whoever connects to
// WholeRoutineAction().
ListingNames::ListingNames(QsciScintilla& pane, QMenu& menu)
    : QObject(&pane), pane_(pane), style_(kNamesStyle) {
  action_ = menu.addAction(QStringLiteral("Show names"));
  action_->setObjectName(QStringLiteral("ShowNames1"));
  action_->setCheckable(true);
  action_->setChecked(true);
  // SetShown finds the action already in its new state, so this call only switches the annotation
  // display.
  connect(action_, &QAction::toggled, this, [this](bool shown) { SetShown(shown); });
  wholeRoutine_ = menu.addAction(QStringLiteral("Whole routine"));
  wholeRoutine_->setObjectName(QStringLiteral("WholeRoutine1"));
  wholeRoutine_->setCheckable(true);
  wholeRoutine_->setChecked(true);

  // The style's look is set once; Show gives every note this style number.
  pane_.SendScintilla(QsciScintillaBase::SCI_STYLESETFORE, style_, 0x808080UL);
  pane_.SendScintilla(QsciScintillaBase::SCI_STYLESETITALIC, style_, 1L);
  // The Scintilla under Qt 6's QScintilla 2.13 has no end-of-line
  // annotations yet; the standard display sets them just under their line,
  // outside the text, which keeps positions and double-click reading intact.
  pane_.setAnnotationDisplay(QsciScintilla::AnnotationStandard);
}

bool ListingNames::Shown() const { return action_->isChecked(); }

// Checks the state first, so a call from the toggled handler does not set the action again. Either
// way the display is set to match the choice.
void ListingNames::SetShown(bool shown) {
  if (action_->isChecked() != shown) action_->setChecked(shown);
  pane_.setAnnotationDisplay(shown ? QsciScintilla::AnnotationStandard
                                   : QsciScintilla::AnnotationHidden);
}

bool ListingNames::WholeRoutine() const { return wholeRoutine_->isChecked(); }

void ListingNames::SetWholeRoutine(bool whole) { wholeRoutine_->setChecked(whole); }

void ListingNames::Show(AnalysisViews& analysis, const std::vector<std::string>& lines,
                        const std::vector<std::vector<TextSpan>>& spans, const Routine* routine) {
  // Earlier notes go first, so the lines of a previous listing never keep theirs. With no image
  // open, the pane is left with none.
  pane_.clearAnnotations();
  const PeImage* image = analysis.Image();
  if (image == nullptr) return;
  // A routine gets the whole-routine naming from the analysis. Otherwise the plain listing naming
  // is used, over the symbol index and the image.
  const auto names = routine != nullptr ? NamesBesideWholeRoutine(analysis, *routine, lines, spans)
                                        : NamesOfListing(analysis.Symbols(), *image, lines, spans);
  // Entry i annotates pane line i. Empty entries leave their line bare.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    pane_.annotate(static_cast<int>(i), QString::fromStdString(NamesNote(names[i])), style_);
  }
  // Applies the current choice again, so names that were hidden stay hidden after annotating.
  SetShown(Shown());
}

void ListingNames::Clear() { pane_.clearAnnotations(); }

GoToTarget ListingNames::ReadGoTo(AnalysisViews& analysis, const std::optional<std::string>& name,
                                  std::optional<std::uint32_t> typedAddress) {
  return ResolveGoTo(analysis.Symbols(), name, typedAddress);
}

// Reads the note back from the pane: whatever Show last set for that line.
QString ListingNames::NamesAt(int line) const { return pane_.annotation(line); }

}  // namespace quiva::gui
