// Runs GoogleTest inside a QApplication, so tests can build real widgets and
// drive them with real events. The same executable can instead play a child
// program for a test (child_program.h).
#include <gtest/gtest.h>

#include <QApplication>

#include "gui/support/child_program.h"

int main(int argc, char** argv) {
  guitest::RunRequestedChildProgram();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
