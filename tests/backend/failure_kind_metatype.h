#pragma once
// FailureKind as a QtTest data column, declared once for the backend tests
// (they may compile in one batch).

#include "backend/failures.h"

#include <QMetaType>

Q_DECLARE_METATYPE(norva::FailureKind)
