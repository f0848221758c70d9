// The References pane: a dock under the listing that lists who refers to an
// address (the routine the listing shows, or what "References to..." was
// asked of), one row per referencing instruction with its kind and the
// routine it lies in; a double click (or Enter) on a row asks to go there.
//
// Code discovery runs on first need only: while the pane is closed a new
// subject is only remembered, and its references are read when the pane is
// opened.
#pragma once

#include <QDockWidget>
#include <QString>
#include <cstdint>
#include <optional>

class QLabel;
class QTreeView;

namespace quiva {
class AnalysisViews;
}

namespace quiva::gui {

class ReferencesModel;

class ReferencesPane final : public QDockWidget {
  Q_OBJECT

 public:
  // Made closed; the dock is "ReferencesDock", its caption line
  // "ReferencesCaption" and its list "ReferencesView".
  explicit ReferencesPane(QWidget* parent);

  // The address whose references the pane lists, named by `name` (the
  // window's text of it, or empty): read at once when the pane is open,
  // else when it opens.
  void SetSubject(AnalysisViews& analysis, std::uint32_t va, const QString& name);
  // Opens the pane (and brings it forward) on its subject.
  void Open();
  // Forgets the subject and empties the list (the file is closed).
  void Clear();

  [[nodiscard]] std::optional<std::uint32_t> Subject() const { return subject_; }
  [[nodiscard]] ReferencesModel& Model() const { return *model_; }
  [[nodiscard]] QString Caption() const;

 Q_SIGNALS:
  // A row was activated: the referencing instruction's address.
  void ReferenceChosen(std::uint32_t from);

 private:
  void Refresh();

  AnalysisViews* analysis_ = nullptr;
  std::optional<std::uint32_t> subject_;
  QString subjectName_;
  bool stale_ = false;
  QLabel* caption_;
  QTreeView* view_;
  ReferencesModel* model_;
};

}  // namespace quiva::gui
