#pragma once
// The chat type as a column of QtTest's data tables, declared once for the files of this suite
// (test files compiled together may not declare it twice).

#include "app/core/models/chat.h"

#include <QMetaType>

Q_DECLARE_METATYPE(zuvaro::app::ChatType)
