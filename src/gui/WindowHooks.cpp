// The main window's open hooks.
#include "gui/WindowHooks.h"

#include <QDialog>
#include <QFileInfo>
#include <QPlainTextEdit>

#include "core/Errors.h"
#include "gui/ImageText.h"
#include "gui/NodeTreeModel.h"
#include "gui/Placement.h"
#include "gui/ProgressWindow.h"
#include "gui/Prompts.h"
#include "gui/VersionDialog.h"
#include "typeinfo/ClassTree.h"

namespace quiva::gui {

bool TfGUI::OpenHooks::ConfirmNonDelphi() {
  if (mode_ == Mode::Again) return true;
  return w_.AskYesNo(QStringLiteral("Warning!"),
                     QStringLiteral("This file seems to be not Delphi. Would you like to "
                                    "scan it anyway"));
}

std::optional<std::string> TfGUI::OpenHooks::ChooseVersion() {
  if (mode_ == Mode::Again) return std::nullopt;
  TfSelectDelphiVer& dialog = *w_.windows_.fSelectDelphiVer;
  CenterOver(dialog, &w_);
  // Escape or the close button cancel the open; OK takes only a text that
  // selects a layout, which a run without a user may not have checked.
  if (w_.RunModal(dialog) != QDialog::Accepted || VersionTextRefusal(dialog.Text())) {
    return std::nullopt;
  }
  return ToImageText(dialog.Text());
}

void TfGUI::OpenHooks::FileAccepted() {
  accepted_ = true;
  historyBefore_ = w_.history_;
  if (mode_ == Mode::Asked) previous_ = w_.TakeDownFile();
  w_.history_.Clear();
  w_.logmemo->clear();
  w_.ClosePE1->setEnabled(true);
  for (const QString& line : pending_) w_.Log(line);
  pending_.clear();
}

void TfGUI::OpenHooks::LogLine(const std::string& line) {
  // The path as the dialog returned it; every other line is image text.
  Log(line.starts_with("Opened: ") ? QStringLiteral("Opened: ") + path_ : FromImageText(line));
}

void TfGUI::OpenHooks::PackedFile(const std::string& notice) {
  // A packed file hides what the window would show: it is refused, and the
  // notice says how to unpack it.
  if (mode_ == Mode::Asked) throw QuivaError(notice);
  Log(FromImageText(notice));
}

void TfGUI::OpenHooks::ListEntryPoint(IAnalyzerCore& core, std::uint32_t va) {
  (void)core;
  w_.ListEntryPoint(va);
}

void TfGUI::OpenHooks::EntryPointError(const QuivaError& error) {
  if (mode_ == Mode::Asked) reported_ << QString::fromUtf8(error.what());
}

void TfGUI::OpenHooks::StepDone(OpenStep step) {
  switch (step) {
    case OpenStep::VersionChosen:
      w_.setWindowTitle(QString::fromLatin1(kAppTitle) + QStringLiteral(" - ") +
                        QFileInfo(FromLocalPath(w_.core_->GetFileName())).fileName());
      break;
    case OpenStep::ClassesScanned:
      w_.ShowScannedClasses();
      break;
    case OpenStep::TypesScanned:
      w_.classesModel->SetTree(quiva::BuildTypeTree(*w_.core_));
      break;
  }
}

void TfGUI::OpenHooks::ScanStarts() {
  TfProgress& progress = *w_.windows_.fProgress;
  progress.SetLabel(QStringLiteral("Scanning objects"));
  progress.ShowProgress();
  w_.progressEvents_.ScanStarts(ScanEventPacer::Clock::now());
}

void TfGUI::OpenHooks::Progress(int percent) { w_.ProgressCallback(percent); }

void TfGUI::OpenHooks::ScanEnds() {
  w_.windows_.fProgress->HideProgress();
  w_.progressEvents_.ScanEnds();
}

void TfGUI::OpenHooks::Log(const QString& line) {
  if (accepted_) {
    w_.Log(line);
  } else {
    pending_ << line;
  }
}

}  // namespace quiva::gui
