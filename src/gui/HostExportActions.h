// The File menu's exports for other tools, beside "Save IDC script...": the
// IDAPython and Ghidra scripts, the x64dbg database and the MAP file.
#pragma once

#include <QFileDialog>
#include <QString>
#include <functional>

#include "analysis/AnalysisViews.h"
#include "export/HostExporters.h"

namespace quiva::gui {

struct HostExportAction {
  HostFormat format;
  const char* objectName;
  const char* caption;
  const char* filter;  // the save dialog's first filter; "any file" follows
  // What the proposed name adds to the studied file's name: the two Python
  // scripts name their host too, so that one need not replace the other.
  const char* ending;
};

inline constexpr HostExportAction kHostExportActions[] = {
    {HostFormat::IdaPython, "ExportIDAPython1", "Save IDAPython script...",
     "IDAPython script (*.py)", ".ida.py"},
    {HostFormat::Ghidra, "ExportGhidra1", "Save Ghidra script...", "Ghidra script (*.py)",
     ".ghidra.py"},
    {HostFormat::X64dbg, "ExportX64dbg1", "Save x64dbg database...", "x64dbg database (*.dd32)",
     ".dd32"},
    {HostFormat::Map, "ExportMap1", "Save MAP file...", "MAP file (*.map)", ".map"},
};

// Proposes the studied file's name with the action's ending, asks for the
// path through runDialog and writes the export there. Returns the path
// written, empty when the user cancelled. Throws the export's errors
// (EFCreateError for an unwritable path).
QString RunHostExport(QWidget* parent, AnalysisViews& analysis, const HostExportAction& action,
                      const std::function<QString(QFileDialog&)>& runDialog);

// The confirmation of a save made by the File menu's command of this caption
// ("Save IDC script..." to "Saved IDC script to PATH").
[[nodiscard]] QString SavedText(const QString& caption, const QString& path);

}  // namespace quiva::gui
