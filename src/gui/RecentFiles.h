// The files opened last, newest first, for the File menu's "Recent files":
// a short list without repeats, kept in the layout store beside the layout
// values as one text per entry ("recent.file1" the newest), so it survives
// the program and is shared by its instances.
#pragma once

#include <QString>
#include <QStringList>

class QSettings;

namespace quiva::gui {

class RecentFiles {
 public:
  // More would make the menu a list to search through.
  static constexpr int kMaxEntries = 10;

  RecentFiles() = default;
  // The paths as a store held them: empty texts and repeats are dropped, and
  // anything past kMaxEntries.
  explicit RecentFiles(const QStringList& paths);

  // Puts path (made absolute) first, removing an earlier entry of it and the
  // oldest entry past the bound; an empty path changes nothing.
  void Add(const QString& path);
  // Removes path's entry, if there is one.
  void Remove(const QString& path);
  void Clear() { paths_.clear(); }

  [[nodiscard]] const QStringList& Paths() const { return paths_; }

 private:
  QStringList paths_;
};

// The store's key of the entry at index (0 for the newest).
[[nodiscard]] QString RecentFileKey(int index);
// The entries as stored, read up to the first key that is absent or holds no
// text; a store without them gives none.
[[nodiscard]] QStringList ReadRecentFiles(const QSettings& store);
// Replaces the stored entries with paths (at most kMaxEntries of them).
void WriteRecentFiles(QSettings& store, const QStringList& paths);

// The menu item's caption of the entry at index: its number as the
// accelerator (1 to 9, then 0), then the path, an ampersand in it doubled so
// that it shows as itself.
[[nodiscard]] QString RecentFileCaption(int index, const QString& path);

}  // namespace quiva::gui
