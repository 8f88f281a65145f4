/*
 * Prints moment records through their QDebug operators when a QCOMPARE fails; the overloads share
 * the template momentPrint and stand in the records' own namespace, where the test library finds
 * them by argument type.
 */
#pragma once

// Failed comparisons of the moment records and state print them whole.
#include "app/features/moments/providers/moment_records.h"

#include <QDebug>
#include <QTest>

namespace zuvaro::app {

template <typename T>
char* momentPrint(const T& value) {
    QString text;
    QDebug(&text) << value;
    return QTest::toString(text);
}

inline char* toString(const Moment& value) {
    return momentPrint(value);
}
inline char* toString(const Comment& value) {
    return momentPrint(value);
}
inline char* toString(const Topic& value) {
    return momentPrint(value);
}
inline char* toString(MomentVisibility value) {
    return momentPrint(value);
}
inline char* toString(MomentContentType value) {
    return momentPrint(value);
}

}  // namespace zuvaro::app
