// The sidebar's "Strings" page: every text constant of the program under a
// filter box (address or text) and a least count of references, sortable by
// any column. It is filled the first time it is shown after a file was
// opened, never before, since the references come from code discovery. A
// double click (or Enter) on a row says which string was chosen.
#pragma once

#include <QWidget>
#include <cstdint>

class QLineEdit;
class QSpinBox;
class QTableView;

namespace quiva {
class AnalysisViews;
}

namespace quiva::gui {

class StringsFilterModel;
class StringsModel;

class StringsPage final : public QWidget {
  Q_OBJECT

 public:
  // The page "StringsSheet" with "StringsFilter", "StringsMinReferences" and
  // "StringsGrid".
  explicit StringsPage(QWidget* parent = nullptr);

  // Reads the strings of the open file unless they were read since the last
  // Clear.
  void Load(AnalysisViews& analysis);
  void Clear();
  [[nodiscard]] bool Loaded() const { return loaded_; }

  [[nodiscard]] StringsModel& Model() const { return *model_; }

 Q_SIGNALS:
  // The address code names for the chosen row (a resource string's record)
  // and its text as the grid shows it.
  void StringActivated(std::uint32_t address, const QString& text);

 private:
  StringsModel* model_;
  StringsFilterModel* filter_;
  QLineEdit* filterText_;
  QSpinBox* minimum_;
  QTableView* grid_;
  bool loaded_ = false;
};

}  // namespace quiva::gui
