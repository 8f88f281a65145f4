#pragma once
// The profiles' copy as a column of QtTest's data tables, declared once for the area's tests
// (test files compiled together may not declare it twice).

#include "app/features/profile/common/profile_media_rules.h"

#include <QMetaType>

Q_DECLARE_METATYPE(zuvaro::app::ProfileCopy)
