// The Strings page's model: every text constant of the program
// (forms/ProgramStrings.h, as quiva-cli strings lists them), one row each
// under "Address", "Encoding", "References", "Text". Every cell carries the
// constant's address under AddressRole and the address code names for it
// under ReferencedRole (a resource string's record); the references column
// its count as a number under CountRole (-1 for a resource string whose
// record is not known).
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "forms/ProgramStrings.h"
#include "gui/ViewRoles.h"

namespace quiva::gui {

inline constexpr int CountRole = Qt::UserRole + 2;
inline constexpr int ReferencedRole = Qt::UserRole + 3;

class StringsModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column {
    kAddressColumn = 0,
    kEncodingColumn = 1,
    kReferencesColumn = 2,
    kTextColumn = 3,
    kColumnCount = 4
  };

  explicit StringsModel(QObject* parent = nullptr);

  void SetStrings(std::vector<ProgramString> strings);
  void Clear() { SetStrings({}); }
  [[nodiscard]] const std::vector<ProgramString>& Strings() const { return strings_; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  // The text shown quoted and escaped as quiva-cli strings writes it; a text
  // cut at its length limit ends in "...".
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role) const override;

 private:
  std::vector<ProgramString> strings_;
};

}  // namespace quiva::gui
