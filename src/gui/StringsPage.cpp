// The Strings page.
#include "gui/StringsPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <limits>

#include "gui/StringsFilterModel.h"
#include "gui/StringsModel.h"

namespace quiva::gui {

// The filter, spin box and grid are made without a parent and become the page's children when the
// layouts take them; the model and the filter are children from the start.
StringsPage::StringsPage(QWidget* parent)
    : QWidget(parent),
      model_(new StringsModel(this)),
      filter_(new StringsFilterModel(this)),
      filterText_(new QLineEdit()),
      minimum_(new QSpinBox()),
      grid_(new QTableView()) {
  setObjectName(QStringLiteral("StringsSheet"));
  // The grid shows the filter model, not the model itself, so the text filter, the minimum and
  // sorting act only on the proxy, and the grid's row indices are proxy indices.
  filter_->setSourceModel(model_);

  filterText_->setObjectName(QStringLiteral("StringsFilter"));
  filterText_->setPlaceholderText(QStringLiteral("Filter by address or text"));
  filterText_->setClearButtonEnabled(true);
  connect(filterText_, &QLineEdit::textChanged, filter_, &StringsFilterModel::SetFilterText);

  minimum_->setObjectName(QStringLiteral("StringsMinReferences"));
  // Zero lets every string through, and Clear returns the box to it.
  minimum_->setRange(0, std::numeric_limits<int>::max());
  minimum_->setToolTip(QStringLiteral("Only the strings code names at least this often"));
  connect(minimum_, &QSpinBox::valueChanged, filter_, &StringsFilterModel::SetMinimumReferences);
  auto* minimumLabel = new QLabel(QStringLiteral("References at least"));
  minimumLabel->setBuddy(minimum_);

  grid_->setObjectName(QStringLiteral("StringsGrid"));
  grid_->setModel(filter_);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setWordWrap(false);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->verticalHeader()->setMinimumSectionSize(16);
  grid_->verticalHeader()->setDefaultSectionSize(16);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->setColumnWidth(StringsModel::kAddressColumn, 70);
  grid_->setColumnWidth(StringsModel::kEncodingColumn, 60);
  grid_->setColumnWidth(StringsModel::kReferencesColumn, 70);
  grid_->horizontalHeader()->setSortIndicatorClearable(true);
  // Index -1 starts the grid unsorted, in the model's own order, and clearable indicators let a
  // further header click return to that order.
  grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  grid_->setSortingEnabled(true);
  // The address comes from the activated cell itself through ReferencedRole, whichever column was
  // clicked, while the text is taken from the text column of the same proxy row.
  connect(grid_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    const QModelIndex text = index.siblingAtColumn(StringsModel::kTextColumn);
    Q_EMIT StringActivated(index.data(ReferencedRole).value<quint32>(), text.data().toString());
  });

  auto* filters = new QHBoxLayout();
  filters->setContentsMargins(0, 0, 0, 0);
  // Stretch factor 1 gives the filter box all spare width, so the label and spin box stay at their
  // natural size.
  filters->addWidget(filterText_, 1);
  filters->addWidget(minimumLabel);
  filters->addWidget(minimum_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(filters);
  layout->addWidget(grid_, 1);
}

void StringsPage::Load(AnalysisViews& analysis) {
  // Showing the page again does not scan the program again until Clear resets the flag.
  if (loaded_) return;
  model_->SetStrings(FindProgramStrings(analysis));
  // The flag is set only after SetStrings returns, so if FindProgramStrings throws it stays false
  // and the next Load tries again.
  loaded_ = true;
}

void StringsPage::Clear() {
  loaded_ = false;
  model_->Clear();
  // Clearing the text and zeroing the box emit their change signals, which reset the filter model
  // too.
  filterText_->clear();
  minimum_->setValue(0);
}

}  // namespace quiva::gui
