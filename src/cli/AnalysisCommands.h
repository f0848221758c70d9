// The commands that print what the analysis found: info, classes, forms,
// types, names, decl, typeinfo, idc, search and json. Each runs after the
// open flow on FILE (Run::OnAnalysis in cli/CommandTable.h).
#pragma once

#include "cli/CommandTable.h"

namespace quiva::cli {

int RunInfo(const CommandContext& c);
int RunClasses(const CommandContext& c);
int RunForms(const CommandContext& c);
int RunTypes(const CommandContext& c);
int RunNames(const CommandContext& c);
int RunDecl(const CommandContext& c);
int RunTypeInfo(const CommandContext& c);
// Every method with proven code that extended type information declares.
int RunMethods(const CommandContext& c);
int RunIdc(const CommandContext& c);
int RunSearch(const CommandContext& c);
int RunJson(const CommandContext& c);

// The open flow's log lines hold the path and the version text as they were
// given, not image text: they are printed as they stand, controls escaped.
void PrintLog(std::ostream& out, const std::vector<std::string>& log);

// decl and typeinfo take names or --all, not both and not neither.
std::optional<std::string> CheckNamesOrAll(const CommandValues& args, const char* command);

}  // namespace quiva::cli
