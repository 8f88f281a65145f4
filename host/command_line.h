#pragma once

#include <QByteArray>
#include <QList>

namespace zuvaro::host {

// The program's arguments after its own name, in order, as UTF-8. An argument that is
// not valid UTF-8 keeps its place as an empty string.
QList<QByteArray> commandLineArguments(int argc, const char* const* argv);

}  // namespace zuvaro::host
