// The signatures folder of the File menu: a folder of .qsig files (made by
// quiva-cli signatures make) whose names the window gives the run-time
// library's routines in every file it opens. The folder is remembered in
// the layout store beside the recent files.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <vector>

#include "signatures/SignatureFile.h"

namespace quiva::gui {

[[nodiscard]] QString ReadSignatureFolder(QSettings& store);
void WriteSignatureFolder(QSettings& store, const QString& folder);

// The signature files of the folder (*.qsig, in name order); each file that
// cannot be read, or is no signature file of this version, adds its message
// to errors and is left out. No folder, or an empty one, gives none.
[[nodiscard]] std::vector<SignatureFile> LoadSignatureFolder(const QString& folder,
                                                             QStringList& errors);

}  // namespace quiva::gui
