#pragma once
// The kind of a chat's last message as a column of QtTest's data tables, declared once for every
// test: the files of a unity batch share it, and one that uses it before another declares it
// stops the build.

#include "app/core/services/storage/models/chat_model.h"

#include <QMetaType>

Q_DECLARE_METATYPE(zuvaro::storage::MessageType)
