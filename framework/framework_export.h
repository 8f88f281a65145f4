/*
 * Marks symbols exported while building the framework library, imported elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(ZUVARO_FRAMEWORK_LIBRARY)
#define ZUVARO_FRAMEWORK_EXPORT Q_DECL_EXPORT
#else
#define ZUVARO_FRAMEWORK_EXPORT Q_DECL_IMPORT
#endif
