#pragma once
// Loads the program's MainWindow from its built-in definition, as start-up
// does, and closes it again after the test.

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "gui/support/wait.h"
#include "runtime/ui/application.h"
#include "runtime/ui/loaded_window.h"
#include "runtime/ui/window_loader.h"
#include "ui/main_window_definition.h"

namespace guitest {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeRuntime(BuiltInWindowDefinitions());
    window_ = LoadStartWindow(kMainWindowIdentity);
    ASSERT_TRUE(window_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  }

  void TearDown() override {
    if (window_) window_->close();
    EXPECT_TRUE(WaitUntil([this] { return window_.isNull(); }));
  }

  template <class T>
  T* Find(const char* name) const {
    return window_->findChild<T*>(QString::fromUtf8(name));
  }

  QPointer<LoadedWindow> window_;
};

}  // namespace guitest
