// A list view's model over value records of (text, address): the forms list,
// the "Functions" list and the search results. Texts are image bytes,
// converted when shown. Made with the address column, the rows show the
// address as a second column as well (the "Functions" list); list views show
// the first column only.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "core/TextList.h"
#include "gui/ViewRoles.h"

namespace quiva::gui {

class AddressListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kTextColumn = 0, kAddressColumn = 1 };
  enum class Columns { Text, TextAndAddress };

  explicit AddressListModel(QObject* parent = nullptr, Columns columns = Columns::Text);

  // Replaces every row in one reset; nullptr empties the list.
  void SetEntries(const TextList* list);
  void SetEntries(std::vector<TextListEntry> entries);
  void Clear() { SetEntries(std::vector<TextListEntry>()); }
  [[nodiscard]] const std::vector<TextListEntry>& Entries() const { return entries_; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  // Both columns carry the row's address under AddressRole; an address of 0
  // (an entry that has none) shows as an empty cell.
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  // "Name" and "Address", for the view that shows both.
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role) const override;

 private:
  std::vector<TextListEntry> entries_;
  Columns columns_;
};

}  // namespace quiva::gui
