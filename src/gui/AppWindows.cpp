// Creating the windows in their start order.
#include "gui/AppWindows.h"

#include "gui/AboutBox.h"
#include "gui/ClassHierarchy.h"
#include "gui/MainWindow.h"
#include "gui/ObjSearchWindow.h"
#include "gui/ObjTreeWindow.h"
#include "gui/ProgressWindow.h"
#include "gui/Updater.h"
#include "gui/VersionDialog.h"

namespace quiva::gui {

// fGUI must be built before the lambdas that capture fGUI.get() and before the windows that take
// it as parent. The object tree and the search window run their work through fGUI's RunGuarded.
AppWindows::AppWindows(Prompts& prompts, CoreAccessor core)
    : classHierarchy(std::make_unique<ClassHierarchy>()),
      fGUI(std::make_unique<TfGUI>(*this, *classHierarchy, prompts, std::move(core))),
      fObjTree(std::make_unique<TfObjTree>(
          *classHierarchy, [gui = fGUI.get()](const auto& body) { gui->RunGuarded(body); })),
      fAbout(std::make_unique<TfAbout>(prompts)),
      fObjSrch(std::make_unique<TfObjSrch>(
          *classHierarchy, [gui = fGUI.get()](const auto& body) { gui->RunGuarded(body); },
          fGUI.get())),
      fUpdater(std::make_unique<TfUpdater>(prompts, fGUI.get())),
      fSelectDelphiVer(std::make_unique<TfSelectDelphiVer>(prompts)),
      fProgress(std::make_unique<TfProgress>()) {
  // A search asked for in the object tree opens the search window.
  QObject::connect(fObjTree.get(), &TfObjTree::SearchAsked, fObjSrch.get(), &TfObjSrch::OpenSearch);
}

// The auxiliary windows go first: the main window's models are what they show.
AppWindows::~AppWindows() {
  // The windows are destroyed one by one in this order, and the class hierarchy last of all, since
  // every window was built with a reference to it.
  fProgress.reset();
  fSelectDelphiVer.reset();
  fUpdater.reset();
  fObjSrch.reset();
  fAbout.reset();
  fObjTree.reset();
  fGUI.reset();
  classHierarchy.reset();
}

}  // namespace quiva::gui
