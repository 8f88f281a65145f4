#pragma once
// Light or dark as a column of QtTest's data tables, declared once for every test (test files
// compiled together may not declare it twice).

#include "app/core/theme/brightness.h"

#include <QMetaType>

Q_DECLARE_METATYPE(zuvaro::app::Brightness)
