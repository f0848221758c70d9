// The windows of one run of the program. Each is created once, in the order
// the program starts them, hidden except the main window, and lives until the
// run ends. The class trees share one ClassHierarchy, which the set owns and
// which outlives them; the main window reaches the others through the set,
// and the set wires the auxiliary windows' requests to each other.
#pragma once

#include <functional>
#include <memory>

#include "analysis/QuivaCore.h"

namespace quiva::gui {

class ClassHierarchy;
class Prompts;
class TfAbout;
class TfGUI;
class TfObjSrch;
class TfObjTree;
class TfProgress;
class TfSelectDelphiVer;
class TfUpdater;

// Where the open flow obtains the analysis: the process-wide one, or a
// test's own.
using CoreAccessor = std::function<AnalysisViews&()>;

class AppWindows {
 public:
  explicit AppWindows(Prompts& prompts, CoreAccessor core = &GetAnalysisViews);
  ~AppWindows();
  AppWindows(const AppWindows&) = delete;
  AppWindows& operator=(const AppWindows&) = delete;

  std::unique_ptr<ClassHierarchy> classHierarchy;
  std::unique_ptr<TfGUI> fGUI;
  std::unique_ptr<TfObjTree> fObjTree;
  std::unique_ptr<TfAbout> fAbout;
  std::unique_ptr<TfObjSrch> fObjSrch;
  std::unique_ptr<TfUpdater> fUpdater;
  std::unique_ptr<TfSelectDelphiVer> fSelectDelphiVer;
  std::unique_ptr<TfProgress> fProgress;
};

}  // namespace quiva::gui
