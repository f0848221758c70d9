// The recent files list and its place in the store.
#include "gui/RecentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace quiva::gui {

namespace {

// The file system's own rule: names differ by case only where it says so.
constexpr Qt::CaseSensitivity kPathCase =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

QString Normalized(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

qsizetype IndexOf(const QStringList& paths, const QString& path) {
  for (qsizetype i = 0; i < paths.size(); ++i) {
    if (paths[i].compare(path, kPathCase) == 0) return i;
  }
  return -1;
}

}  // namespace

RecentFiles::RecentFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    if (paths_.size() == kMaxEntries) break;
    if (!path.isEmpty() && IndexOf(paths_, path) < 0) paths_.append(path);
  }
}

void RecentFiles::Add(const QString& path) {
  if (path.isEmpty()) return;
  const QString normalized = Normalized(path);
  Remove(normalized);
  paths_.prepend(normalized);
  while (paths_.size() > kMaxEntries) paths_.removeLast();
}

void RecentFiles::Remove(const QString& path) {
  const qsizetype at = IndexOf(paths_, path);
  if (at >= 0) paths_.removeAt(at);
}

QString RecentFileKey(int index) { return QStringLiteral("recent.file%1").arg(index + 1); }

QStringList ReadRecentFiles(const QSettings& store) {
  QStringList paths;
  for (int i = 0; i < RecentFiles::kMaxEntries; ++i) {
    const QVariant value = store.value(RecentFileKey(i));
    if (value.typeId() != QMetaType::QString) break;
    paths.append(value.toString());
  }
  return paths;
}

void WriteRecentFiles(QSettings& store, const QStringList& paths) {
  for (int i = 0; i < RecentFiles::kMaxEntries; ++i) {
    if (i < paths.size()) {
      store.setValue(RecentFileKey(i), paths[i]);
    } else {
      store.remove(RecentFileKey(i));
    }
  }
}

QString RecentFileCaption(int index, const QString& path) {
  QString shown = QDir::toNativeSeparators(path);
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return QStringLiteral("&%1 %2").arg((index + 1) % 10).arg(shown);
}

}  // namespace quiva::gui
