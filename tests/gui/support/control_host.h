#pragma once
// Tests of one control kind at a time: the runtime started with no window
// definition, and a plain window to place the controls in.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <memory>

#include "runtime/ui/application.h"

namespace guitest {

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeRuntime({});
    host_ = std::make_unique<QWidget>();
    host_->resize(300, 100);
  }
  // Shows the window with what the test placed in it, active.
  void Show() {
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
  }

  std::unique_ptr<QWidget> host_;
};

}  // namespace guitest
