// The windows of one run of the program. Each is created once, in the order
// the program starts them, hidden except the main window, and lives until the
// run ends; they reach each other through this set.
#pragma once

#include <functional>
#include <memory>

#include "analysis/QuivaCore.h"

namespace quiva::gui {

class Prompts;
class TfAbout;
class TfGUI;
class TfObjSrch;
class TfObjTree;
class TfProgress;
class TfSelectDelphiVer;
class TfUpdater;

// Where the open flow obtains the core: the process-wide one, or a test's own.
using CoreAccessor = std::function<IAnalyzerCore&()>;

class AppWindows {
 public:
  explicit AppWindows(Prompts& prompts, CoreAccessor core = &GetAnalyzerCore);
  ~AppWindows();
  AppWindows(const AppWindows&) = delete;
  AppWindows& operator=(const AppWindows&) = delete;

  std::unique_ptr<TfGUI> fGUI;
  std::unique_ptr<TfObjTree> fObjTree;
  std::unique_ptr<TfAbout> fAbout;
  std::unique_ptr<TfObjSrch> fObjSrch;
  std::unique_ptr<TfUpdater> fUpdater;
  std::unique_ptr<TfSelectDelphiVer> fSelectDelphiVer;
  std::unique_ptr<TfProgress> fProgress;
};

}  // namespace quiva::gui
