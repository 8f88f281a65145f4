#pragma once
// The double's reply as a column of QtTest's data tables, declared once for every test (test
// files compiled together may not declare it twice).

#include "tests/support/fake_http.h"

#include <QMetaType>

Q_DECLARE_METATYPE(zuvaro::testing::FakeReply)
