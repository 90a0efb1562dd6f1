// A fresh drawing and host state for every host test, with the test interface as the current one.
#pragma once

#include "support/test_ui.h"

#include <morvane/drawing.h>

#include <gtest/gtest.h>

#include <win32/ui.h>

namespace morvane::hosttest {

class HostTest : public ::testing::Test {
  protected:
    HostTest() { resetHostForTests(); }
    ~HostTest() override { resetHostForTests(); }

    TestUserInterface ui;
    win32::ScopedUserInterface scope{ui};
};

}  // namespace morvane::hosttest
