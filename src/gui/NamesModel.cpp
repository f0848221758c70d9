// The names grid's model.
#include "gui/NamesModel.h"

#include "gui/ImageText.h"

namespace quiva::gui {

NamesModel::NamesModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset brackets the swap, so views drop every index they held. The entries are copied, so the
// table may change afterwards without touching the grid.
void NamesModel::SetNames(const TextList* names,
                          std::map<std::uint32_t, std::pair<std::string, std::string>> origins) {
  beginResetModel();
  origins_ = std::move(origins);
  names_.clear();
  if (names != nullptr) names_.assign(names->begin(), names->end());
  endResetModel();
}

int NamesModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // With no entries there is still one row, the empty one.
  return names_.empty() ? 1 : static_cast<int>(names_.size());
}

int NamesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant NamesModel::data(const QModelIndex& index, int role) const {
  // Bounds are checked against rowCount(), so the single empty row passes.
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  if (names_.empty()) {
    if (role == Qt::DisplayRole) return QString();
    if (role == AddressRole) return QVariant::fromValue<quint32>(0);
    return {};
  }
  const TextListEntry& entry = names_[static_cast<std::size_t>(index.row())];
  if (role == AddressRole) return QVariant::fromValue<quint32>(entry.value);
  if (role == Qt::ToolTipRole && index.column() == kNameColumn) {
    const auto origin = origins_.find(entry.value);
    // Shown only while the row still holds the name the origin recorded; a renamed entry at that
    // address gets no tool tip.
    if (origin == origins_.end() || origin->second.first != entry.text) return {};
    return QStringLiteral("name from ") + QString::fromUtf8(origin->second.second);
  }
  if (role != Qt::DisplayRole) return {};
  if (index.column() == kAddressColumn) {
    // Eight upper-case hex digits, zero-padded: 0x401A2C shows as "00401A2C".
    return QStringLiteral("%1").arg(entry.value, 8, 16, QLatin1Char('0')).toUpper();
  }
  return FromImageText(entry.text);
}

QVariant NamesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == kAddressColumn) return QStringLiteral("Address");
  if (section == kNameColumn) return QStringLiteral("Name");
  return {};
}

}  // namespace quiva::gui
