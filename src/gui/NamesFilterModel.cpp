// The names grid's filter and order.
#include "gui/NamesFilterModel.h"

#include "gui/NamesModel.h"
#include "gui/ViewRoles.h"

namespace quiva::gui {

NamesFilterModel::NamesFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setFilterKeyColumn(-1);
  setFilterCaseSensitivity(Qt::CaseInsensitive);
  setSortCaseSensitivity(Qt::CaseInsensitive);
}

void NamesFilterModel::SetFilterText(const QString& text) { setFilterFixedString(text); }

bool NamesFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  if (left.column() == NamesModel::kAddressColumn) {
    return left.data(AddressRole).value<quint32>() < right.data(AddressRole).value<quint32>();
  }
  const QString a = left.data().toString();
  const QString b = right.data().toString();
  const int folded = a.compare(b, Qt::CaseInsensitive);
  // Names that differ only by case keep a fixed order among themselves.
  return folded != 0 ? folded < 0 : a < b;
}

}  // namespace quiva::gui
