// The References dock.
#include "gui/ReferencesPane.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

#include "gui/ReferencesModel.h"

namespace quiva::gui {

namespace {

QString Hex8(std::uint32_t va) {
  return QStringLiteral("%1").arg(va, 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

ReferencesPane::ReferencesPane(QWidget* parent)
    : QDockWidget(QStringLiteral("References"), parent),
      caption_(new QLabel()),
      view_(new QTreeView()),
      model_(new ReferencesModel(this)) {
  setObjectName(QStringLiteral("ReferencesDock"));
  setAllowedAreas(Qt::BottomDockWidgetArea | Qt::RightDockWidgetArea | Qt::LeftDockWidgetArea);
  toggleViewAction()->setText(QStringLiteral("References pane"));
  toggleViewAction()->setObjectName(QStringLiteral("ShowReferences1"));

  caption_->setObjectName(QStringLiteral("ReferencesCaption"));
  caption_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  view_->setObjectName(QStringLiteral("ReferencesView"));
  view_->setModel(model_);
  view_->setRootIsDecorated(false);
  view_->setItemsExpandable(false);
  view_->setUniformRowHeights(true);
  view_->setAllColumnsShowFocus(true);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->header()->setStretchLastSection(true);
  view_->setColumnWidth(ReferencesModel::kAddressColumn, 85);
  view_->setColumnWidth(ReferencesModel::kKindColumn, 60);

  auto* body = new QWidget();
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(caption_);
  layout->addWidget(view_, 1);
  setWidget(body);

  connect(view_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    if (index.isValid()) Q_EMIT ReferenceChosen(index.data(AddressRole).value<quint32>());
  });
  // A subject set while the pane was closed is read when it opens.
  connect(toggleViewAction(), &QAction::toggled, this, [this](bool open) {
    if (open && stale_) Refresh();
  });
  hide();
}

void ReferencesPane::SetSubject(AnalysisViews& analysis, std::uint32_t va, const QString& name) {
  analysis_ = &analysis;
  subject_ = va;
  subjectName_ = name;
  stale_ = true;
  if (isVisible()) Refresh();
}

void ReferencesPane::Open() {
  show();
  raise();
  if (stale_) Refresh();
}

void ReferencesPane::Clear() {
  analysis_ = nullptr;
  subject_.reset();
  subjectName_.clear();
  stale_ = false;
  model_->Clear();
  caption_->clear();
}

QString ReferencesPane::Caption() const { return caption_->text(); }

void ReferencesPane::Refresh() {
  stale_ = false;
  if (analysis_ == nullptr || !subject_) {
    model_->Clear();
    caption_->clear();
    return;
  }
  QString what = Hex8(*subject_);
  if (!subjectName_.isEmpty()) what += QLatin1Char(' ') + subjectName_;
  // A pane opened by its own button has no command around it to report a
  // failed read: the caption says it.
  try {
    model_->SetRows(ReferenceRowsTo(*analysis_, *subject_));
  } catch (const std::exception& e) {
    model_->Clear();
    caption_->setText(QStringLiteral("References to %1 could not be read: %2")
                          .arg(what, QString::fromUtf8(e.what())));
    return;
  }
  const std::size_t count = model_->Rows().size();
  if (count == 0) {
    caption_->setText(QStringLiteral("No references to %1").arg(what));
  } else if (count == 1) {
    caption_->setText(QStringLiteral("1 reference to %1").arg(what));
  } else {
    caption_->setText(QStringLiteral("%1 references to %2").arg(count).arg(what));
  }
  view_->resizeColumnToContents(ReferencesModel::kAddressColumn);
}

}  // namespace quiva::gui
