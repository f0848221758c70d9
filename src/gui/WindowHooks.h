// The main window's answers to the open flow (analysis/OpenFlow.h): the
// library runs the steps; the window answers its questions and fills its
// views as the steps finish. Until the new file is accepted the window shows
// the open file as it was, so the lines logged before then wait here.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "analysis/OpenFlow.h"
#include "gui/MainWindow.h"
#include "gui/NavigationHistory.h"

namespace quiva::gui {

class TfGUI::OpenHooks final : public OpenFlowHooks {
 public:
  // Again: the file the window had open before a failed open, opened once
  // more without a question, a notice or a log line of its own.
  enum class Mode { Asked, Again };

  OpenHooks(TfGUI& window, const QString& path, Mode mode) : w_(window), path_(path), mode_(mode) {}

  [[nodiscard]] bool Accepted() const { return accepted_; }
  // What the window showed before the new file was accepted: the open file,
  // and the history, which outlives a closed file.
  [[nodiscard]] const std::optional<ShownFile>& Previous() const { return previous_; }
  [[nodiscard]] const NavigationHistory& HistoryBefore() const { return historyBefore_; }
  // The errors the open met and went on after, once the open has finished.
  [[nodiscard]] const QStringList& Reported() const { return reported_; }

  bool ConfirmNonDelphi() override;
  std::optional<std::string> ChooseVersion() override;
  void FileAccepted() override;
  void LogLine(const std::string& line) override;
  void PackedFile(const std::string& notice) override;
  void ListEntryPoint(IAnalyzerCore& core, std::uint32_t va) override;
  void EntryPointError(const QuivaError& error) override;
  void StepDone(OpenStep step) override;
  [[nodiscard]] bool WantsProgress() const override { return true; }
  void ScanStarts() override;
  void Progress(int percent) override;
  void ScanEnds() override;

 private:
  void Log(const QString& line);

  TfGUI& w_;
  const QString& path_;
  Mode mode_;
  bool accepted_ = false;
  QStringList pending_;
  std::optional<ShownFile> previous_;
  NavigationHistory historyBefore_;
  QStringList reported_;
};

}  // namespace quiva::gui
