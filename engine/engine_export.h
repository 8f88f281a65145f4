/*
 * Exports the engine's symbols while ZUVARO_ENGINE_LIBRARY is defined and imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(ZUVARO_ENGINE_LIBRARY)
#define ZUVARO_ENGINE_EXPORT Q_DECL_EXPORT
#else
#define ZUVARO_ENGINE_EXPORT Q_DECL_IMPORT
#endif
