// The "Form" and "Events" pages of the Forms sheet: the selected form's
// text as the form resource holds it, and its event bindings with the
// handlers' addresses. They read the open file's form resources once per
// open, when first needed, through the analysis's image, and its class
// catalogue.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/AnalysisViews.h"
#include "forms/FormResources.h"

class QListView;
class QsciScintilla;
class QTabWidget;

namespace quiva::gui {

class AddressListModel;

class FormResourcePages final : public QObject {
  Q_OBJECT

 public:
  // Adds the two pages to pages, after the ones it holds.
  FormResourcePages(QTabWidget& pages, QObject* parent);
  ~FormResourcePages() override;

  // Takes the analysis's open file (after the scan); its form resources are
  // read when first asked for. The file must stay open until Clear.
  void Load(const AnalysisViews& analysis);
  // Forgets the file: empty pages, no resources.
  void Clear();
  // Shows the form whose resource belongs to the class, or empty pages when
  // the file holds none (a damaged stream shows what was decoded, then the error).
  void ShowForm(const ClassCatalogue& classes, const std::string& className);

  // The files of a recovered project, for "Save forms and units...".
  [[nodiscard]] const FormCatalog& Catalog() const;

  // "Form" page: the form text in a Pascal pane.
  QsciScintilla* SynEditForm;
  // "Events" page: each binding with its handler's address.
  QListView* lbEvents;
  AddressListModel* eventsModel;

 signals:
  // A double click (or Enter) on an event whose handler is known.
  void HandlerActivated(std::uint32_t address);

 private:
  // Set from Load until the catalog is read.
  mutable const AnalysisViews* source_ = nullptr;
  std::unique_ptr<FormCatalog> catalog_;
};

// The text of one events row: the address as eight hexadecimal digits (0
// for a handler no published method has), then "Component.Event = Handler".
[[nodiscard]] std::string EventRowText(std::uint32_t address, const std::string& component,
                                       const std::string& event, const std::string& handler);

}  // namespace quiva::gui
