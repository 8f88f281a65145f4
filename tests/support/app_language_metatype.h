#pragma once
// The interface language as a column of QtTest's data tables, declared once for every test
// (test files compiled together may not declare it twice).

#include "app/core/i18n/app_language.h"

#include <QMetaType>

Q_DECLARE_METATYPE(zuvaro::app::AppLanguage)
