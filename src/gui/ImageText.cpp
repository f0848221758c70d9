// Conversions between the image's code page and the window's texts.
#include "gui/ImageText.h"

#include <QFile>

#include "core/Ansi.h"
#include "core/Escape.h"

namespace quiva::gui {

QString FromImageText(std::string_view bytes) { return QString::fromStdString(AnsiToUtf8(bytes)); }

QString FromImageLine(std::string_view bytes) {
  return QString::fromStdString(EscapeControls(AnsiToUtf8(bytes)));
}

std::optional<std::string> ToImageText(const QString& text) {
  return Utf8ToAnsi(text.toStdString());
}

std::string ToLocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromLocalPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace quiva::gui
