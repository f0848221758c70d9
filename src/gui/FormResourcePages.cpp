// The form pages. Event rows carry the handler's address the way the
// "Functions" rows carry theirs, so the same double click goes to it.
#include "gui/FormResourcePages.h"

#include <Qsci/qsciscintilla.h>
#include <fmt/format.h>

#include <QListView>
#include <QTabWidget>

#include "core/PeImage.h"
#include "core/TextList.h"
#include "forms/FormEvents.h"
#include "forms/FormText.h"
#include "gui/AddressListModel.h"
#include "gui/EditorPane.h"
#include "gui/ViewParts.h"
#include "gui/ViewRoles.h"

namespace quiva::gui {

std::string EventRowText(std::uint32_t address, const std::string& component,
                         const std::string& event, const std::string& handler) {
  return fmt::format("{:08X} {}.{} = {}", address, component, event, handler);
}

FormResourcePages::FormResourcePages(QTabWidget& pages, QObject* parent)
    : QObject(parent), catalog_(std::make_unique<FormCatalog>()) {
  SynEditForm = MakePascalPane(nullptr, QStringLiteral("SynEditForm"));
  eventsModel = new AddressListModel(this);
  lbEvents = MakeAddressList(nullptr, QStringLiteral("lbEvents"), eventsModel);
  pages.addTab(TabPage(QStringLiteral("FormSheet"), SynEditForm), QStringLiteral("Form"));
  pages.addTab(TabPage(QStringLiteral("EventsSheet"), lbEvents), QStringLiteral("Events"));
  connect(lbEvents, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    const auto address = index.data(AddressRole).value<quint32>();
    if (address != 0) emit HandlerActivated(address);
  });
}

FormResourcePages::~FormResourcePages() = default;

void FormResourcePages::Load(const AnalysisViews& analysis) {
  Clear();
  source_ = &analysis;
}

void FormResourcePages::Clear() {
  source_ = nullptr;
  *catalog_ = FormCatalog();
  ClearPane(*SynEditForm);
  eventsModel->Clear();
}

const FormCatalog& FormResourcePages::Catalog() const {
  // Decoding every form costs more than the rest of the window's open; a
  // file is often studied without a look at its forms.
  if (source_ != nullptr) {
    if (const PeImage* image = source_->Image()) *catalog_ = ReadForms(*image);
    source_ = nullptr;
  }
  return *catalog_;
}

void FormResourcePages::ShowForm(const ClassCatalogue& classes, const std::string& className) {
  ClearPane(*SynEditForm);
  eventsModel->Clear();
  std::vector<std::string> missing;
  const std::vector<const FormResource*> found = SelectForms(Catalog(), {className}, missing);
  if (found.empty()) return;
  const FormResource& form = *found.front();

  // The pane shows the image's bytes as ANSI text; the form text is UTF-8,
  // and ASCII but for names, so it goes in as it is.
  TextList lines;
  for (const std::string& line : FormTextLines(form.form.root)) lines.Add(line, 0);
  if (!form.form.error.empty()) lines.Add("! " + form.form.error, 0);
  SetPaneLines(*SynEditForm, &lines);

  std::vector<FormEvent> events = CollectFormEvents(form.form.root);
  ResolveFormEvents(classes, events);
  std::vector<TextListEntry> rows;
  rows.reserve(events.size());
  for (const FormEvent& e : events) {
    rows.push_back({EventRowText(e.address, e.component, e.event, e.handler), e.address});
  }
  eventsModel->SetEntries(std::move(rows));
}

}  // namespace quiva::gui
