// Precompiled for the test executables (see src/pch.h).
#pragma once

#include "../../src/pch.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
