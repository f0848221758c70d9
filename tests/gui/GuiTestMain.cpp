// The window tests run with a QApplication on the offscreen platform unless
// the environment names another; listing the tests needs no application.
// What the window remembers (recent files) goes to a settings store in a
// folder of the run's own, never to the user's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "gui/LayoutSettings.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QTemporaryDir scratch;
  if (!scratch.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path()));
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QUIVA"));
  QSettings::setPath(quiva::gui::LayoutStoreFormat(), QSettings::UserScope, scratch.path());
  return RUN_ALL_TESTS();
}
