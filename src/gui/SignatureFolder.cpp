// The folder's key in the store, and its files read through the library's
// reader.
#include "gui/SignatureFolder.h"

#include <QDir>

#include "core/FileBytes.h"

namespace quiva::gui {

namespace {
const QString kKey = QStringLiteral("signatures.folder");
}  // namespace

QString ReadSignatureFolder(QSettings& store) { return store.value(kKey).toString(); }

void WriteSignatureFolder(QSettings& store, const QString& folder) {
  store.setValue(kKey, folder);
  store.sync();
}

std::vector<SignatureFile> LoadSignatureFolder(const QString& folder, QStringList& errors) {
  std::vector<SignatureFile> files;
  if (folder.isEmpty()) return files;
  const QDir dir(folder);
  for (const QString& name :
       dir.entryList({QStringLiteral("*.qsig")}, QDir::Files | QDir::Readable, QDir::Name)) {
    const std::string path = QDir::toNativeSeparators(dir.filePath(name)).toStdString();
    try {
      files.push_back(ReadSignatureFile(ReadWholeFile(path), path));
    } catch (const std::exception& e) {
      errors << QString::fromUtf8(e.what());
    }
  }
  return files;
}

}  // namespace quiva::gui
