#pragma once
// Optional strings and numbers as columns of QtTest's data tables, declared once for every test
// (test files compiled together may not declare them twice).

#include <QMetaType>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
