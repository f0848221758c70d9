// The names grid's filter and order: between the names model and the grid, it
// keeps the rows whose address or name holds the filter text (case aside) and
// sorts by the column the user clicks, addresses as numbers and names without
// regard to case; with no sort column the rows keep the name table's order.
#pragma once

#include <QSortFilterProxyModel>

namespace quiva::gui {

class NamesFilterModel final : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit NamesFilterModel(QObject* parent = nullptr);

  // Keeps the rows that hold text in either cell; "" keeps every row.
  void SetFilterText(const QString& text);

 protected:
  [[nodiscard]] bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

}  // namespace quiva::gui
