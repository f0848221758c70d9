// Runs the download, update check and layout tests inside one QApplication.
// The tests talk only to servers of their own on 127.0.0.1, so any proxy set
// in the environment is dropped first, and no test may reach the user's own
// settings or temporary files: both point into a folder of the run's own
// until a test points them at its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "gui/LayoutSettings.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    qunsetenv(name);
  }
  const QTemporaryDir scratch;
  if (!scratch.isValid()) return 1;
  qputenv("TMPDIR", QFile::encodeName(scratch.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path()));
  QApplication app(argc, argv);
  QSettings::setPath(quiva::gui::LayoutStoreFormat(), QSettings::UserScope, scratch.path());
  return RUN_ALL_TESTS();
}
