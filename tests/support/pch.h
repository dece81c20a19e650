// Precompiled for the test executables (see src/pch.h). QtTest's headers
// stay out: they read QT_TESTCASE_BUILDDIR and QT_TESTCASE_SOURCEDIR, which
// differ from one test folder to the next, and a header that reads a macro
// defined otherwise than when it was precompiled cannot be reused.
#pragma once

#include "../../src/pch.h"

#include <QTemporaryDir>
