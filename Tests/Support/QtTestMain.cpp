// The test program of suites that need Qt widgets: one QApplication for the whole run, offscreen unless
// QT_QPA_PLATFORM names a platform (Xvfb runs set xcb).
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
