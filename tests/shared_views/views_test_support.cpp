/*
 * Builds media for the shared view tests in memory. gzip(), gif() and lottieJson() return raw
 * bytes, which dataUrl() can turn into a source string; packing a lottieJson() result with gzip()
 * gives the stored form of a ".tgs" file. frameColor() ties the GIF encoder to the checks: gif()
 * fills its colour table from it, so a test can compare a drawn frame with the same function.
 */
#include "tests/shared_views/views_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <zlib.h>

namespace views_test {

using zuvaro::engine::MethodCall;
using zuvaro::engine::MethodChannel;
using zuvaro::engine::MethodResult;

QString assetDir() {
    return QStringLiteral(ZUVARO_TEST_ASSET_DIR);
}

QByteArray gzip(const QByteArray& data) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The buffer holds at least deflateBound() bytes, so a single deflate() with Z_FINISH can end
    // the stream; the resize below then cuts off the unwritten tail.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QColor frameColor(int frame) {
    static const QColor colors[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    return colors[frame % 3];
}

namespace {

// LZW with a 2-bit minimum code size; a clear code before every pixel keeps the code width at
// 3 bits, so no dictionary is needed.
QByteArray lzwPixels(int count, int index) {
    // Codes 0 to 3 are colours, 4 clears and 5 ends, packed from the low bit up. One pixel of
    // index 1 gives 4, 1, 5, which is 332 in nine bits: byte 0x4C goes out at once and the last
    // bit follows as 0x01.
    QByteArray bytes;
    quint32 buffer = 0;
    int bits = 0;
    const auto put = [&](quint32 code) {
        buffer |= code << bits;
        bits += 3;
        while (bits >= 8) {
            bytes.append(char(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < count; ++i) {
        put(4);  // clear
        put(quint32(index));
    }
    put(5);  // end of information
    if (bits > 0)
        bytes.append(char(buffer & 0xFF));
    return bytes;
}

void put16(QByteArray& out, int value) {
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

}  // namespace

QByteArray gif(const QList<int>& delaysCs, int size, bool loop) {
    QByteArray out("GIF89a");
    put16(out, size);
    put16(out, size);
    out.append(char(0x81));  // global colour table of 4 entries
    out.append(char(0));
    out.append(char(0));
    // Entry 0 is black and the frame colours start at 1, hence the frame % 3 + 1 below: frame 4
    // uses entry 2, the green of frameColor(4).
    const QColor table[4] = {Qt::black, frameColor(0), frameColor(1), frameColor(2)};
    for (const QColor& color : table) {
        out.append(char(color.red()));
        out.append(char(color.green()));
        out.append(char(color.blue()));
    }
    if (loop) {
        out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        put16(out, 0);
        out.append(char(0));
    }
    for (qsizetype frame = 0; frame < delaysCs.size(); ++frame) {
        // The length is given because the literal ends in a zero byte, which a plain append would
        // drop.
        out.append("\x21\xF9\x04\x00", 4);
        put16(out, delaysCs[frame]);
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2C));
        put16(out, 0);
        put16(out, 0);
        put16(out, size);
        put16(out, size);
        out.append(char(0));
        out.append(char(2));  // minimum code size
        const QByteArray data = lzwPixels(size * size, int(frame % 3) + 1);
        // A GIF sub-block holds at most 255 bytes behind its length byte, and a zero length ends
        // the list. An 8 by 8 frame takes 129 codes of 3 bits, 49 bytes, so one block.
        for (qsizetype i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append(char(0));
    }
    out.append(char(0x3B));
    return out;
}

QByteArray lottieJson(int frames, int frameRate, int size) {
    // Written by hand so that "ty" leads each item, as the renderer needs.
    const QString half = QString::number(size / 2);
    // With size 100 the square has side 50, is centred at (50, 25) and slides 50 to the right by
    // the last frame.
    const QString quarter = QString::number(size / 4);
    const QString text =
        QStringLiteral(
            R"({"v":"5.7.4","fr":%1,"ip":0,"op":%2,"w":%3,"h":%3,"nm":"test","ddd":0,"assets":[],)"
            R"("layers":[{"ddd":0,"ind":1,"ty":4,"nm":"square","sr":1,)"
            R"("ks":{"a":{"a":0,"k":[0,0]},"p":{"a":1,"k":[{"t":0,"s":[0,0],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":%2,"s":[%4,0]}]},)"
            R"("s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}},"ao":0,)"
            R"("shapes":[{"ty":"gr","it":[{"ty":"rc","p":{"a":0,"k":[%4,%5]},"s":{"a":0,"k":[%4,%4]},"r":{"a":0,"k":0}},)"
            R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1},)"
            R"({"ty":"tr","a":{"a":0,"k":[0,0]},"p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}],)"
            R"("ip":0,"op":%2,"st":0,"bm":0}]})")
            .arg(frameRate)
            .arg(frames)
            .arg(size)
            .arg(half)
            .arg(quarter);
    return text.toUtf8();
}

QString dataUrl(const QByteArray& bytes, const QString& mime) {
    return QStringLiteral("data:") + mime + QStringLiteral(";base64,") +
           QString::fromLatin1(bytes.toBase64());
}

}  // namespace views_test
