// The Strings page's filter and order: between the strings model and its
// grid, it keeps the rows whose address or text holds the filter text (case
// aside) and that code names at least a given number of times, and sorts by
// the column clicked: addresses and counts as numbers, the rest as text;
// with no sort column the rows stay in address order.
#pragma once

#include <QSortFilterProxyModel>

namespace quiva::gui {

class StringsFilterModel final : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit StringsFilterModel(QObject* parent = nullptr);

  // "" keeps every row.
  void SetFilterText(const QString& text);
  // 0 keeps every row, resource strings too; from 1 on, only constants that
  // many instructions name.
  void SetMinimumReferences(int count);

 protected:
  [[nodiscard]] bool filterAcceptsRow(int sourceRow,
                                      const QModelIndex& sourceParent) const override;
  [[nodiscard]] bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  QString text_;
  int minimum_ = 0;
};

}  // namespace quiva::gui
