// The File menu's exports for other tools, beside "Save IDC script...": the
// IDAPython and Ghidra scripts, the x64dbg database and the MAP file.
#pragma once

#include <QFileDialog>
#include <QString>
#include <functional>

#include "core/AnalyzerCore.h"
#include "export/HostExporters.h"

namespace quiva::gui {

struct HostExportAction {
  HostFormat format;
  const char* objectName;
  const char* caption;
  const char* filter;  // the save dialog's first filter; "any file" follows
};

inline constexpr HostExportAction kHostExportActions[] = {
    {HostFormat::IdaPython, "ExportIDAPython1", "Save IDAPython script...",
     "IDAPython script (*.py)"},
    {HostFormat::Ghidra, "ExportGhidra1", "Save Ghidra script...", "Ghidra script (*.py)"},
    {HostFormat::X64dbg, "ExportX64dbg1", "Save x64dbg database...", "x64dbg database (*.dd32)"},
    {HostFormat::Map, "ExportMap1", "Save MAP file...", "MAP file (*.map)"},
};

// Proposes the studied file's name with the format's ending, asks for the
// path through runDialog and writes the export there; nothing when the user
// cancels. Throws the export's errors (EFCreateError for an unwritable path).
void RunHostExport(QWidget* parent, IAnalyzerCore& core, const HostExportAction& action,
                   const std::function<QString(QFileDialog&)>& runDialog);

}  // namespace quiva::gui
