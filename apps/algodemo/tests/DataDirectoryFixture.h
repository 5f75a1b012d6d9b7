// Each test's own per-user data directory and settings file (the GUI test support's).
#pragma once

#include "DataDirectoryTest.h"

namespace AlgoTest {

using DataDirectoryTest = KGuiTest::DataDirectoryTest;

}  // namespace AlgoTest
