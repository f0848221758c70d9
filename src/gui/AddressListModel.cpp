// The list model over (text, address) records.
#include "gui/AddressListModel.h"

#include "gui/ImageText.h"

namespace quiva::gui {

AddressListModel::AddressListModel(QObject* parent, Columns columns)
    : QAbstractTableModel(parent), columns_(columns) {}

// The list's entries are copied; a null list leaves the model empty.
void AddressListModel::SetEntries(const TextList* list) {
  std::vector<TextListEntry> entries;
  if (list != nullptr) entries.assign(list->begin(), list->end());
  SetEntries(std::move(entries));
}

void AddressListModel::SetEntries(std::vector<TextListEntry> entries) {
  // The reset pair makes attached views drop every cached row before the new entries appear.
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

int AddressListModel::rowCount(const QModelIndex& parent) const {
  // The model is flat, so a valid parent has no child rows.
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int AddressListModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return columns_ == Columns::TextAndAddress ? 2 : 1;
}

QVariant AddressListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(entries_.size()) ||
      index.column() >= columnCount()) {
    return {};
  }
  const TextListEntry& entry = entries_[static_cast<std::size_t>(index.row())];
  // AddressRole is answered for every column, not only the address column.
  if (role == AddressRole) return QVariant::fromValue<quint32>(entry.value);
  if (role != Qt::DisplayRole) return {};
  if (index.column() == kTextColumn) return FromImageText(entry.text);
  if (entry.value == 0) return QString();
  // The address is shown as eight upper-case hex digits, so 0x401A2C shows as "00401A2C".
  return QStringLiteral("%1").arg(entry.value, 8, 16, QLatin1Char('0')).toUpper();
}

QVariant AddressListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == kTextColumn) return QStringLiteral("Name");
  if (section == kAddressColumn) return QStringLiteral("Address");
  return {};
}

}  // namespace quiva::gui
