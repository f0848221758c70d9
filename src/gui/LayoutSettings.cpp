// Reading, writing and applying the remembered layout, and the typed settings
// file that stands in for the registry where there is none.
#include "gui/LayoutSettings.h"

#include <QDataStream>
#include <QIODevice>
#include <QSplitter>
#include <QWidget>
#include <utility>

#include "gui/Placement.h"

namespace quiva::gui {

namespace {

// Off Windows the values live in "<config dir>/QUIVA.layout", one a line as
// "name=type:value", the type naming what the registry would hold: "dword"
// for a 32-bit integer, "sz" for a text, and "variant" for anything else,
// kept as base64 of its QDataStream form so that nothing written is lost.
// A line that does not parse is skipped, so its value reads as absent; the
// first line names the file's format and version for whoever reads it later.
constexpr char kDwordTag[] = "dword:";
constexpr char kTextTag[] = "sz:";
constexpr char kVariantTag[] = "variant:";

QByteArray EscapeText(const QString& text) {
  QByteArray out;
  for (const char c : text.toUtf8()) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString UnescapeText(QByteArrayView escaped) {
  QByteArray out;
  for (qsizetype i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\' || i + 1 == escaped.size()) {
      out += escaped[i];
      continue;
    }
    const char next = escaped[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return QString::fromUtf8(out);
}

constexpr char kFileHeader[] = "# QUIVA layout values, format 1\n";

bool WriteTypedFile(QIODevice& device, const QSettings::SettingsMap& map) {
  QByteArray text = kFileHeader;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    text += EscapeText(it.key()) + '=';
    const QVariant& value = it.value();
    if (value.typeId() == QMetaType::Int) {
      text += kDwordTag + QByteArray::number(value.toInt());
    } else if (value.typeId() == QMetaType::QString) {
      text += kTextTag + EscapeText(value.toString());
    } else {
      QByteArray encoded;
      QDataStream stream(&encoded, QIODevice::WriteOnly);
      stream << value;
      text += kVariantTag + encoded.toBase64();
    }
    text += '\n';
  }
  return device.write(text) == text.size();
}

std::optional<QVariant> ParseTypedValue(QByteArrayView value) {
  if (value.startsWith(kDwordTag)) {
    bool ok = false;
    const int number = value.sliced(sizeof(kDwordTag) - 1).toByteArray().toInt(&ok);
    if (ok) return QVariant(number);
    return std::nullopt;
  }
  if (value.startsWith(kTextTag)) return QVariant(UnescapeText(value.sliced(sizeof(kTextTag) - 1)));
  if (value.startsWith(kVariantTag)) {
    const QByteArray encoded =
        QByteArray::fromBase64(value.sliced(sizeof(kVariantTag) - 1).toByteArray());
    QDataStream stream(encoded);
    QVariant decoded;
    stream >> decoded;
    if (stream.status() == QDataStream::Ok) return decoded;
  }
  return std::nullopt;
}

bool ReadTypedFile(QIODevice& device, QSettings::SettingsMap& map) {
  for (const QByteArray& line : device.readAll().split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (line.startsWith('#') || eq <= 0) continue;
    if (auto value = ParseTypedValue(QByteArrayView(line).sliced(eq + 1))) {
      map.insert(UnescapeText(QByteArrayView(line).first(eq)), *value);
    }
  }
  return true;
}

// A pane's extent along its splitter, or its own size when it has none.
int PaneExtent(const QWidget& pane, Qt::Orientation orientation) {
  if (const auto* splitter = qobject_cast<const QSplitter*>(pane.parentWidget())) {
    const int index = splitter->indexOf(const_cast<QWidget*>(&pane));
    const QList<int> sizes = splitter->sizes();
    if (index >= 0 && index < sizes.size()) return sizes[index];
  }
  return orientation == Qt::Horizontal ? pane.width() : pane.height();
}

// Gives a pane its extent; in a splitter the neighbour beside it absorbs the
// difference, so the splitter's own size does not change.
void SetPaneExtent(QWidget& pane, Qt::Orientation orientation, int extent) {
  if (auto* splitter = qobject_cast<QSplitter*>(pane.parentWidget())) {
    const int index = splitter->indexOf(&pane);
    QList<int> sizes = splitter->sizes();
    if (index >= 0 && index < sizes.size()) {
      const int neighbour = index + 1 < sizes.size() ? index + 1 : index - 1;
      if (neighbour >= 0) sizes[neighbour] = std::max(0, sizes[neighbour] + sizes[index] - extent);
      sizes[index] = extent;
      splitter->setSizes(sizes);
      return;
    }
  }
  if (orientation == Qt::Horizontal) {
    pane.resize(extent, pane.height());
  } else {
    pane.resize(pane.width(), extent);
  }
}

LayoutStoreOpener& StoreOpener() {
  static LayoutStoreOpener opener;
  return opener;
}

std::unique_ptr<QSettings> OpenStore() {
  return StoreOpener() ? StoreOpener()() : OpenLayoutStore();
}

}  // namespace

std::array<std::optional<std::int32_t>*, 9> LayoutValues::inOrder() {
  return {&left,         &top,           &width,           &height,       &maximized,
          &sidebarWidth, &objTreeHeight, &formsListHeight, &clsTreeHeight};
}

std::array<const std::optional<std::int32_t>*, 9> LayoutValues::inOrder() const {
  return {&left,         &top,           &width,           &height,       &maximized,
          &sidebarWidth, &objTreeHeight, &formsListHeight, &clsTreeHeight};
}

QSettings::Format LayoutStoreFormat() {
#ifdef Q_OS_WIN
  return QSettings::NativeFormat;
#else
  static const QSettings::Format format =
      QSettings::registerFormat(QStringLiteral("layout"), ReadTypedFile, WriteTypedFile);
  return format;
#endif
}

std::unique_ptr<QSettings> OpenLayoutStore() {
#ifdef Q_OS_WIN
  // The key named in full: the organisation form would add Qt's
  // "OrganizationDefaults" fallback key to the search.
  return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\QUIVA"),
                                     QSettings::NativeFormat);
#else
  auto store = std::make_unique<QSettings>(LayoutStoreFormat(), QSettings::UserScope,
                                           QStringLiteral("QUIVA"), QString());
  // A system-wide file is no user's remembered layout.
  store->setFallbacksEnabled(false);
  return store;
#endif
}

void SetLayoutStoreOpener(LayoutStoreOpener opener) { StoreOpener() = std::move(opener); }

std::unique_ptr<QSettings> OpenActiveLayoutStore() { return OpenStore(); }

LayoutValues ReadLayoutValues(const QSettings& store) {
  LayoutValues values;
  const auto fields = values.inOrder();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const QVariant value = store.value(QString::fromLatin1(kLayoutValueNames[i]));
    // Only a value stored as a 32-bit number counts; a text of digits, a
    // 64-bit number or anything else ends the reading here. An unsigned one
    // is the registry's own kind of number and keeps its bits.
    if (value.typeId() == QMetaType::Int) {
      *fields[i] = value.toInt();
    } else if (value.typeId() == QMetaType::UInt) {
      *fields[i] = static_cast<std::int32_t>(value.toUInt());
    } else {
      break;
    }
  }
  return values;
}

bool WriteLayoutValues(QSettings& store, const LayoutValues& values) {
  const auto fields = values.inOrder();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (*fields[i]) store.setValue(QString::fromLatin1(kLayoutValueNames[i]), **fields[i]);
  }
  store.sync();
  return store.status() == QSettings::NoError;
}

void ApplyLayout(const LayoutParts& parts, const LayoutValues& values) {
  QWidget& window = *parts.window;
  // The stored rectangle is the outer one, and it is given back to the outer
  // rectangle: applied to the client area, it would grow by the frame, and
  // move by it, on every run.
  const OuterPlacement outer{values.left, values.top, values.width, values.height};
  if (outer.left || outer.top || outer.width || outer.height) PlaceAtOuter(window, outer);
  if (values.maximized == 1) window.setWindowState(window.windowState() | Qt::WindowMaximized);
  if (values.sidebarWidth) SetPaneExtent(*parts.sidebar, Qt::Horizontal, *values.sidebarWidth);
  if (values.objTreeHeight) SetPaneExtent(*parts.objTree, Qt::Vertical, *values.objTreeHeight);
  if (values.formsListHeight) {
    SetPaneExtent(*parts.formsList, Qt::Vertical, *values.formsListHeight);
  }
  if (values.clsTreeHeight) SetPaneExtent(*parts.clsTree, Qt::Vertical, *values.clsTreeHeight);
}

LayoutValues CollectLayout(const LayoutParts& parts) {
  const QWidget& window = *parts.window;
  // A maximized window stores the rectangle it comes back to when restored:
  // the maximized one, applied as the normal one at the next start, would
  // leave nothing to restore to.
  const QRect frame = OuterNormalRect(window);
  LayoutValues values;
  values.left = frame.left();
  values.top = frame.top();
  values.width = frame.width();
  values.height = frame.height();
  values.maximized = window.isMaximized() ? 1 : 0;
  values.sidebarWidth = PaneExtent(*parts.sidebar, Qt::Horizontal);
  values.objTreeHeight = PaneExtent(*parts.objTree, Qt::Vertical);
  values.formsListHeight = PaneExtent(*parts.formsList, Qt::Vertical);
  values.clsTreeHeight = PaneExtent(*parts.clsTree, Qt::Vertical);
  return values;
}

void RestoreLayout(const LayoutParts& parts) {
  const std::unique_ptr<QSettings> store = OpenStore();
  ApplyLayout(parts, ReadLayoutValues(*store));
}

std::optional<QString> StoreLayout(const LayoutParts& parts) {
  const std::unique_ptr<QSettings> store = OpenStore();
  if (WriteLayoutValues(*store, CollectLayout(parts))) return std::nullopt;
  return QStringLiteral("Cannot save the window layout to \"%1\"").arg(store->fileName());
}

}  // namespace quiva::gui
