// A recovered Delphi project: per form a .dfm with its text and a .pas unit
// with its class, and a Project.dpr that lists the units.
#pragma once

#include <string>
#include <vector>

#include "core/AnalyzerCore.h"
#include "forms/FormResources.h"

namespace quiva {

struct RecoveredFile {
  std::string name;     // a plain file name, no folder
  std::string content;  // CR LF line ends
};

// The files of the project. With the core's classes (after a scan) the
// units carry the unit names and declarations the classes give; without
// them (core nullptr or no class of that name) a unit is named UnitN and its
// class is declared from the form's components. Forms whose stream is damaged
// get the text decoded before the damage.
[[nodiscard]] std::vector<RecoveredFile> BuildRecoveredProject(IAnalyzerCore* core,
                                                               const FormCatalog& catalog);

// True when one of the files already exists in directory.
[[nodiscard]] bool AnyRecoveredFileExists(const std::string& directory,
                                          const std::vector<RecoveredFile>& files);

// Writes the files into directory (created when missing). Refuses, before
// writing anything, when a file exists and force is false: EFCreateError
// naming the file. Names are plain file names made by BuildRecoveredProject,
// so nothing lands outside the directory.
void WriteRecoveredProject(const std::string& directory, const std::vector<RecoveredFile>& files,
                           bool force);

}  // namespace quiva
