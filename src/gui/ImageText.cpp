// Conversions between the image's code page and the window's texts.
#include "gui/ImageText.h"

#include <QFile>
#include <QHash>

#include "core/Ansi.h"

namespace quiva::gui {

namespace {

// Unicode character to Windows-1252 byte, for the upper half of the page.
const QHash<char16_t, char>& UpperHalf() {
  static const QHash<char16_t, char> table = [] {
    QHash<char16_t, char> t;
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char byte = static_cast<char>(b);
      const QString text = QString::fromStdString(AnsiToUtf8(std::string_view(&byte, 1)));
      if (text.size() == 1) t.insert(text[0].unicode(), byte);
    }
    return t;
  }();
  return table;
}

}  // namespace

QString FromImageText(std::string_view bytes) { return QString::fromStdString(AnsiToUtf8(bytes)); }

std::string ToImageText(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      bytes.push_back(static_cast<char>(c.unicode()));
    } else {
      bytes.push_back(UpperHalf().value(c.unicode(), '?'));
    }
  }
  return bytes;
}

std::string ToLocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromLocalPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace quiva::gui
