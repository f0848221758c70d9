// The Strings page's model.
#include "gui/StringsModel.h"

#include "core/Escape.h"

namespace quiva::gui {

StringsModel::StringsModel(QObject* parent) : QAbstractTableModel(parent) {}

void StringsModel::SetStrings(std::vector<ProgramString> strings) {
  beginResetModel();
  strings_ = std::move(strings);
  endResetModel();
}

int StringsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(strings_.size());
}

int StringsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant StringsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(strings_.size()) ||
      index.column() >= kColumnCount) {
    return {};
  }
  const ProgramString& s = strings_[static_cast<std::size_t>(index.row())];
  if (role == AddressRole) return QVariant::fromValue<quint32>(s.address);
  if (role == ReferencedRole) return QVariant::fromValue<quint32>(ReferencedAddress(s));
  if (role == CountRole) return ReferencesKnown(s) ? static_cast<qlonglong>(s.references) : -1LL;
  if (role == Qt::TextAlignmentRole && index.column() == kReferencesColumn) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kAddressColumn:
      return QStringLiteral("%1").arg(s.address, 8, 16, QLatin1Char('0')).toUpper();
    case kEncodingColumn:
      return QString::fromLatin1(ProgramStringEncoding(s));
    case kReferencesColumn:
      return ReferencesKnown(s) ? QString::number(s.references) : QStringLiteral("-");
    case kTextColumn:
      return QString::fromStdString(QuoteText(s.text) + (s.cut ? "..." : ""));
    default:
      return {};
  }
}

QVariant StringsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kAddressColumn:
      return QStringLiteral("Address");
    case kEncodingColumn:
      return QStringLiteral("Encoding");
    case kReferencesColumn:
      return QStringLiteral("References");
    case kTextColumn:
      return QStringLiteral("Text");
    default:
      return {};
  }
}

}  // namespace quiva::gui
