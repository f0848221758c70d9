// A list view's model over value records of (text, address): the forms list,
// the "Functions" list and the search results. Texts are image bytes,
// converted when shown.
#pragma once

#include <QAbstractListModel>
#include <vector>

#include "core/TextList.h"
#include "gui/ViewRoles.h"

namespace quiva::gui {

class AddressListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit AddressListModel(QObject* parent = nullptr);

  // Replaces every row in one reset; nullptr empties the list.
  void SetEntries(const TextList* list);
  void SetEntries(std::vector<TextListEntry> entries);
  void Clear() { SetEntries(std::vector<TextListEntry>()); }
  [[nodiscard]] const std::vector<TextListEntry>& Entries() const { return entries_; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<TextListEntry> entries_;
};

}  // namespace quiva::gui
