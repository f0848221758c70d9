// The Strings page's filter and order.
#include "gui/StringsFilterModel.h"

#include "gui/StringsModel.h"

namespace quiva::gui {

StringsFilterModel::StringsFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortCaseSensitivity(Qt::CaseInsensitive);
}

void StringsFilterModel::SetFilterText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  invalidateRowsFilter();
}

void StringsFilterModel::SetMinimumReferences(int count) {
  if (count == minimum_) return;
  minimum_ = count;
  invalidateRowsFilter();
}

bool StringsFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  const QAbstractItemModel* source = sourceModel();
  const QModelIndex address = source->index(sourceRow, StringsModel::kAddressColumn, sourceParent);
  if (minimum_ > 0 && address.data(CountRole).toLongLong() < minimum_) return false;
  if (text_.isEmpty()) return true;
  if (address.data().toString().contains(text_, Qt::CaseInsensitive)) return true;
  return source->index(sourceRow, StringsModel::kTextColumn, sourceParent)
      .data()
      .toString()
      .contains(text_, Qt::CaseInsensitive);
}

bool StringsFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  switch (left.column()) {
    case StringsModel::kAddressColumn:
      return left.data(AddressRole).value<quint32>() < right.data(AddressRole).value<quint32>();
    case StringsModel::kReferencesColumn:
      return left.data(CountRole).toLongLong() < right.data(CountRole).toLongLong();
    default:
      return QSortFilterProxyModel::lessThan(left, right);
  }
}

}  // namespace quiva::gui
