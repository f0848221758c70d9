// The shared set-up of the window tests.
#include "GuiFixture.h"

#include <Qsci/qsciscintilla.h>

#include <QDialog>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

namespace quiva::testing {

// Returns the recorded calls of one kind in the order they were made.
std::vector<PromptCall> ScriptedPrompts::Calls(const std::string& kind) const {
  std::vector<PromptCall> found;
  for (const PromptCall& call : calls) {
    if (call.kind == kind) found.push_back(call);
  }
  return found;
}

QStringList ScriptedPrompts::Errors() const {
  QStringList texts;
  for (const PromptCall& call : Calls("error")) texts << call.text;
  return texts;
}

// The call is recorded before the inspection hook runs, so it is counted even when the hook checks
// fail. Scripted paths are used first in, first out; with none left the test fails and an empty
// path is returned.
QString ScriptedPrompts::RunFileDialog(QFileDialog& dialog) {
  calls.push_back({"file", dialog.windowTitle(), {}});
  if (inspectFileDialog) inspectFileDialog(dialog);
  if (files.empty()) {
    ADD_FAILURE() << "unscripted file dialog " << dialog.windowTitle().toStdString();
    return {};
  }
  const QString path = files.front();
  files.pop_front();
  return path;
}

// Without a scripted handler every dialog is accepted straight away, so no modal loop ever blocks
// the test.
int ScriptedPrompts::RunModal(QDialog& dialog) {
  calls.push_back({"modal", dialog.windowTitle(), {}});
  if (modal) return modal(dialog);
  dialog.accept();
  return QDialog::Accepted;
}

// An unscripted question fails the test and answers no.
bool ScriptedPrompts::AskYesNo(QWidget*, const QString& caption, const QString& text) {
  calls.push_back({"yesno", caption, text});
  if (yesNo.empty()) {
    ADD_FAILURE() << "unscripted question " << text.toStdString();
    return false;
  }
  const bool answer = yesNo.front();
  yesNo.pop_front();
  return answer;
}

// Notices and errors are recorded with the application title as their caption, which is what the
// scripted calls can be checked against.
void ScriptedPrompts::Notice(QWidget*, const QString& text) {
  calls.push_back({"notice", QString::fromLatin1(gui::kAppTitle), text});
}

void ScriptedPrompts::ShowError(QWidget*, const QString& text) {
  calls.push_back({"error", QString::fromLatin1(gui::kAppTitle), text});
}

std::optional<QString> ScriptedPrompts::InputQuery(QWidget*, const QString& caption,
                                                   const QString& prompt, const QString& text) {
  // The prompt and the default text are joined with "|" so that one string records both.
  calls.push_back({"input", caption, prompt + QStringLiteral("|") + text});
  if (inputs.empty()) {
    ADD_FAILURE() << "unscripted input box " << caption.toStdString();
    return std::nullopt;
  }
  std::optional<QString> answer = inputs.front();
  inputs.pop_front();
  return answer;
}

// The lambda hands out core by reference when it is called rather than when the windows are built.
GuiTest::GuiTest()
    : windows(
          std::make_unique<gui::AppWindows>(prompts, [this]() -> AnalysisViews& { return core; })) {
  gui().show();
}

// Destroys the windows first, while prompts and core, which they hold references to, are still
// alive.
GuiTest::~GuiTest() { windows.reset(); }

void GuiTest::Open(const QString& path) {
  // The path is queued before the action runs; the action's file dialog then takes it through
  // RunFileDialog.
  prompts.files.push_back(path);
  ui().OpenDelphiPE1()->trigger();
}

QStringList GuiTest::LogLines() const {
  const QString text = ui().logmemo()->toPlainText();
  // Splitting an empty text would give one empty line; this returns no lines instead.
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QString GuiTest::PaneText(const QsciScintilla& pane) {
  // Line ends are made "\n" so the expected texts don't depend on the pane's line-end mode.
  return pane.text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString GuiTest::Listing() const { return PaneText(*ui().SynEdit1()); }

QString GuiTest::ListingFirstLine() const { return Listing().section(QLatin1Char('\n'), 0, 0); }

// Only column 0 of each row under parent is read.
QStringList GuiTest::Rows(const QAbstractItemModel& model, const QModelIndex& parent) {
  QStringList rows;
  for (int r = 0; r < model.rowCount(parent); ++r)
    rows << model.index(r, 0, parent).data().toString();
  return rows;
}

void GuiTest::DoubleClick(QWidget* target, QPoint at) {
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at);
  // Lets the views handle the clicks before the caller checks what they changed.
  Settle();
}

// With no current item the index is invalid and the result is an empty string, which the tests
// compare against.
QString GuiTest::Current(const QTreeView& view) { return view.currentIndex().data().toString(); }

namespace {

// The bytes of the compiler's usual prologue: a Delphi fingerprint.
const ByteVector kPrologue = {0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0xC3, 0x90};

}  // namespace

ImageBuilder UndetectableProgram() {
  // Delphi 2 VMTs whose method slots lead nowhere: no structure tells the layout.
  ImageBuilder b(VmtLayout::Delphi2);
  b.AddBytes(kPrologue);
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto form = b.AddClass({.name = "TForm", .parent = tobject.ref, .unit = "Forms"});
  b.AddClass({.name = "TMainForm", .parent = form.ref, .unit = "Main"});
  return b;
}

ImageBuilder NonDelphiFile() {
  ImageBuilder b;
  b.AddBytes(ByteVector(64, 0x90));
  // The virtual size is set to the 64 bytes written, so the code section covers exactly them.
  b.CodeSection().VirtualSize = 64;
  return b;
}

TempFile DamagedEntryPoint() {
  ImageBuilder b(VmtLayout::Delphi2009);
  b.SetHeaderMethod(b.CodeStart());
  b.AddBytes(kPrologue);
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  b.AddClass({.name = "TControl", .parent = tobject.ref, .unit = "Controls", .instanceSize = 420});
  // The last byte of the file, inside the code section: an instruction that
  // needs the bytes behind it.
  const std::uint32_t size = static_cast<std::uint32_t>(b.Bytes().size());
  // Bytes from the code start to the end of the file; for example, with a 0x600-byte file and code
  // at offset 0x400 this is 0x200, and the entry point becomes CodeStart() + 0x1FF.
  const std::uint32_t raw = size - b.FileOffsetOf(b.CodeStart());
  b.CodeSection().VirtualSize = raw;
  b.SetEntryPoint(b.CodeStart() + raw - 1);
  b.PatchFile(size - 1, {0x8B});
  return b.WriteTemp();
}

}  // namespace quiva::testing
