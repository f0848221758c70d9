// The names grid's model: the name table as it stood after the open, one row
// per entry under the header row ("Address", "Name"), both cells carrying the
// entry's address. The grid always has a row under its header: with no entry
// that row is empty and carries 0.
#pragma once

#include <QAbstractTableModel>
#include <map>
#include <string>
#include <vector>

#include "core/TextList.h"
#include "gui/ViewRoles.h"

namespace quiva::gui {

class NamesModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kAddressColumn = 0, kNameColumn = 1, kColumnCount = 2 };

  explicit NamesModel(QObject* parent = nullptr);

  // Copies the table's entries; nullptr leaves the one empty row. origins:
  // per address, where a library name came from (core/LibraryNames.h),
  // shown as the name's tool tip where the row holds that name.
  void SetNames(const TextList* names,
                std::map<std::uint32_t, std::pair<std::string, std::string>> origins = {});
  void Clear() { SetNames(nullptr); }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role) const override;

 private:
  std::vector<TextListEntry> names_;
  std::map<std::uint32_t, std::pair<std::string, std::string>> origins_;  // name, origin
};

}  // namespace quiva::gui
