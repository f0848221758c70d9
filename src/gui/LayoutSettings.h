// The main window's remembered layout: nine 32-bit values in the per-user
// settings store, read once at start and written once when the window closes.
//
// On Windows the store is the registry key HKEY_CURRENT_USER\Software\QUIVA.
// Elsewhere Qt's native store is an INI file, which writes numbers and texts
// alike and so cannot tell a number from a text holding digits; there the
// store is a small file of typed values instead (see LayoutStoreFormat).
#pragma once

#include <QSettings>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quiva::gui {

// The value names, in the order they are read and written.
inline constexpr std::array<const char*, 9> kLayoutValueNames = {
    "gui.left",      "gui.top",        "gui.width",        "gui.height",     "gui.maximized",
    "sidebar.width", "objtree.height", "formslist.height", "clsstree.height"};

// The nine values; a value that was not read is empty.
struct LayoutValues {
  std::optional<std::int32_t> left;
  std::optional<std::int32_t> top;
  std::optional<std::int32_t> width;      // outer width
  std::optional<std::int32_t> height;     // outer height
  std::optional<std::int32_t> maximized;  // 1 maximizes; any other number does nothing
  std::optional<std::int32_t> sidebarWidth;
  std::optional<std::int32_t> objTreeHeight;
  std::optional<std::int32_t> formsListHeight;
  std::optional<std::int32_t> clsTreeHeight;

  // The values in the order of kLayoutValueNames.
  [[nodiscard]] std::array<std::optional<std::int32_t>*, 9> inOrder();
  [[nodiscard]] std::array<const std::optional<std::int32_t>*, 9> inOrder() const;
  friend bool operator==(const LayoutValues&, const LayoutValues&) = default;
};

// The store's format: NativeFormat on Windows, the typed file elsewhere.
[[nodiscard]] QSettings::Format LayoutStoreFormat();

// The program's store: the key HKEY_CURRENT_USER\Software\QUIVA on Windows,
// elsewhere "QUIVA.layout" in the user's configuration folder, organisation
// "QUIVA" with no application name. Tests move the file with
// QSettings::setPath(LayoutStoreFormat(), QSettings::UserScope, folder).
[[nodiscard]] std::unique_ptr<QSettings> OpenLayoutStore();

// Where RestoreLayout and StoreLayout get their store; an empty function
// restores OpenLayoutStore. Tests hand in their own store this way.
using LayoutStoreOpener = std::function<std::unique_ptr<QSettings>()>;
void SetLayoutStoreOpener(LayoutStoreOpener opener);
// The store RestoreLayout and StoreLayout use: the opener's, else OpenLayoutStore.
[[nodiscard]] std::unique_ptr<QSettings> OpenActiveLayoutStore();

// Reads the values in order and stops at the first one that is absent or not
// a 32-bit integer (a text holding digits is not one); it and all later values
// stay empty. A store without any key yields nine empty values.
[[nodiscard]] LayoutValues ReadLayoutValues(const QSettings& store);

// Writes the values that are set, in order, and flushes the store. Returns
// false when the store refused them (QSettings::status() after sync).
[[nodiscard]] bool WriteLayoutValues(QSettings& store, const LayoutValues& values);

// The parts of the main window that the values size.
struct LayoutParts {
  QWidget* window = nullptr;
  QWidget* sidebar = nullptr;
  QWidget* objTree = nullptr;
  QWidget* formsList = nullptr;
  QWidget* clsTree = nullptr;
};

// Applies the values that are set. Left, top, width and height give the
// window's outer rectangle, frame included, as CollectLayout reads it (placed
// once more when the frame becomes known, see Placement.h); a rectangle that
// lies wholly off every screen opens at the primary screen's top left corner.
// The other values are applied as they are, without range checks.
void ApplyLayout(const LayoutParts& parts, const LayoutValues& values);
// The parts' current values, all nine set; the window's outer rectangle at
// this moment, or the one it is restored to while it is maximized.
[[nodiscard]] LayoutValues CollectLayout(const LayoutParts& parts);

// Reads the store and applies what it holds; a missing store or value is no
// error and changes nothing.
void RestoreLayout(const LayoutParts& parts);
// Writes all nine values. Returns the message for the general error box when
// the store refused them, nullopt when they were written.
[[nodiscard]] std::optional<QString> StoreLayout(const LayoutParts& parts);

}  // namespace quiva::gui
