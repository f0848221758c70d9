// A recovered project, written as the program's own tools would open it: for
// a Delphi program per form a .dfm with its text and a .pas unit with its
// class, and a Project.dpr that creates the forms the program's start-up
// code creates; for a C++Builder program per form a .dfm and a C++ header
// with the form's class.
#pragma once

#include <string>
#include <vector>

#include "analysis/AnalysisViews.h"
#include "core/Errors.h"
#include "forms/FormResources.h"

namespace quiva {

struct RecoveredFile {
  std::string name;     // a plain file name, no folder
  std::string content;  // CR LF line ends
};

struct RecoveredProject {
  std::vector<RecoveredFile> files;
  // What the user should know about the files as a whole (that they are
  // C++ headers, say), one sentence each.
  std::vector<std::string> notes;
};

// The project's files. With the core's classes (after a scan) the units
// carry the unit names, declarations, parameters and units the classes give;
// without them (analysis nullptr or no class of that name) a unit is named UnitN
// and its class is declared from the form's components. Forms whose stream is
// damaged get the text decoded before the damage.
[[nodiscard]] RecoveredProject BuildRecoveredProject(AnalysisViews* analysis,
                                                     const FormCatalog& catalog);

// A file of the project exists in the folder and may not be overwritten.
class ERecoveredFileExists : public EFCreateError {
 public:
  explicit ERecoveredFileExists(const std::string& path)
      : EFCreateError(path, "The file exists.") {}
};

// True when one of the files already exists in directory.
[[nodiscard]] bool AnyRecoveredFileExists(const std::string& directory,
                                          const std::vector<RecoveredFile>& files);

// Writes the files into directory (created when missing). Refuses before
// writing anything: ERecoveredFileExists naming the file when one exists and
// force is false; EFCreateError when directory names something that is not
// a folder or cannot be created. Names are plain file names made by
// BuildRecoveredProject, so nothing lands outside the directory.
void WriteRecoveredProject(const std::string& directory, const std::vector<RecoveredFile>& files,
                           bool force);

}  // namespace quiva
