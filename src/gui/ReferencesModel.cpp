// The References pane's rows and their model.
#include "gui/ReferencesModel.h"

#include "analysis/AnalysisViews.h"
#include "analysis/ProgramCode.h"
#include "flow/CodeMap.h"
#include "gui/ImageText.h"
#include "symbols/SymbolIndex.h"

namespace quiva::gui {

namespace {

QString Hex8(std::uint32_t va) {
  return QStringLiteral("%1").arg(va, 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

std::vector<ReferenceRow> ReferenceRowsTo(AnalysisViews& analysis, std::uint32_t va) {
  std::vector<ReferenceRow> rows;
  if (analysis.Image() == nullptr) return rows;
  const SymbolIndex& symbols = analysis.Symbols();
  for (const CodeReference& ref : ReferencesToNamed(analysis, va)) {
    ReferenceRow row{ref.from, QString::fromLatin1(ReferenceKindName(ref.kind)), ref.routine, {}};
    if (const auto symbol = symbols.At(ref.routine)) row.routineName = FromImageLine(symbol->name);
    rows.push_back(std::move(row));
  }
  return rows;
}

ReferencesModel::ReferencesModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReferencesModel::SetRows(std::vector<ReferenceRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int ReferencesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReferencesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant ReferencesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) ||
      index.column() >= kColumnCount) {
    return {};
  }
  const ReferenceRow& row = rows_[static_cast<std::size_t>(index.row())];
  if (role == AddressRole) return QVariant::fromValue<quint32>(row.from);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kAddressColumn:
      return Hex8(row.from);
    case kKindColumn:
      return row.kind;
    case kRoutineColumn:
      return row.routineName.isEmpty() ? Hex8(row.routine)
                                       : Hex8(row.routine) + QLatin1Char(' ') + row.routineName;
    default:
      return {};
  }
}

QVariant ReferencesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kAddressColumn:
      return QStringLiteral("Address");
    case kKindColumn:
      return QStringLiteral("Kind");
    case kRoutineColumn:
      return QStringLiteral("Routine");
    default:
      return {};
  }
}

}  // namespace quiva::gui
