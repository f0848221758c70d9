// The References pane's model: the instructions that refer to one address
// (code discovery's reference index, read as quiva-cli xrefs reads it), one
// row each under the header "Address", "Kind", "Routine". Every cell carries
// the referencing instruction's address, so that a double click goes there.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <vector>

#include "gui/ViewRoles.h"

namespace quiva {
class AnalysisViews;
}

namespace quiva::gui {

struct ReferenceRow {
  std::uint32_t from = 0;     // the referencing instruction
  QString kind;               // "call", "jump", "read", "write", "address"
  std::uint32_t routine = 0;  // start of the routine it lies in
  QString routineName;        // as the window shows names; empty for none

  friend bool operator==(const ReferenceRow&, const ReferenceRow&) = default;
};

// The references to what va stands for in the open file (a class: its class
// reference and VMT; an import slot: the thunks through it too), ordered by
// the referencing instruction. Runs code discovery on first need.
[[nodiscard]] std::vector<ReferenceRow> ReferenceRowsTo(AnalysisViews& analysis, std::uint32_t va);

class ReferencesModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kAddressColumn = 0, kKindColumn = 1, kRoutineColumn = 2, kColumnCount = 3 };

  explicit ReferencesModel(QObject* parent = nullptr);

  void SetRows(std::vector<ReferenceRow> rows);
  void Clear() { SetRows({}); }
  [[nodiscard]] const std::vector<ReferenceRow>& Rows() const { return rows_; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role) const override;

 private:
  std::vector<ReferenceRow> rows_;
};

}  // namespace quiva::gui
