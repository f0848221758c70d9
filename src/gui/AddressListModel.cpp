// The list model over (text, address) records.
#include "gui/AddressListModel.h"

#include "gui/ImageText.h"

namespace quiva::gui {

AddressListModel::AddressListModel(QObject* parent) : QAbstractListModel(parent) {}

void AddressListModel::SetEntries(const TextList* list) {
  std::vector<TextListEntry> entries;
  if (list != nullptr) entries.assign(list->begin(), list->end());
  SetEntries(std::move(entries));
}

void AddressListModel::SetEntries(std::vector<TextListEntry> entries) {
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

int AddressListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant AddressListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(entries_.size())) return {};
  const TextListEntry& entry = entries_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) return FromImageText(entry.text);
  if (role == AddressRole) return QVariant::fromValue<quint32>(entry.value);
  return {};
}

}  // namespace quiva::gui
