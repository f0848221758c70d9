// The names grid's model: the name table as it stood after the open, one row
// per entry under the header row ("Address", "Name"), both cells carrying the
// entry's address. The grid always has a row under its header: with no entry
// that row is empty and carries 0.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "core/TextList.h"
#include "gui/ViewRoles.h"

namespace quiva::gui {

class NamesModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kAddressColumn = 0, kNameColumn = 1, kColumnCount = 2 };

  explicit NamesModel(QObject* parent = nullptr);

  // Copies the table's entries; nullptr leaves the one empty row.
  void SetNames(const TextList* names);
  void Clear() { SetNames(nullptr); }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role) const override;

 private:
  std::vector<TextListEntry> names_;
};

}  // namespace quiva::gui
