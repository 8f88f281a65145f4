/*
 * Gathers the arguments after the program name as raw bytes, putting an empty array where the
 * bytes do not decode.
 */
#include "host/command_line.h"

#include <QStringDecoder>

#include <cstring>

namespace zuvaro::host {

QList<QByteArray> commandLineArguments(int argc, const char* const* argv) {
    QList<QByteArray> arguments;
    if (!argv || argc < 2)
        return arguments;
    arguments.reserve(argc - 1);
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw = argv[i] ? QByteArray(argv[i], qsizetype(std::strlen(argv[i]))) : QByteArray();
        // A new decoder for each argument keeps an error in one from marking the next.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder(raw);  // decoding is lazy: convert to learn of errors
        Q_UNUSED(decoded);
        arguments.append(decoder.hasError() ? QByteArray() : raw);
    }
    return arguments;
}

}  // namespace zuvaro::host
