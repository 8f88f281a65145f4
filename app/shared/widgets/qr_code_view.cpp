/*
 * Turns a text into a QR code and paints it in a widget. The encoder yields a grayscale image with
 * one pixel per module; setText keeps that image, so a repaint only scales it and never encodes
 * again. A null image stands for no code, and painting then stops after the white ground.
 */
#include "app/shared/widgets/qr_code_view.h"

#include <QPainter>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <exception>

namespace zuvaro::app {

namespace {

// Modules of white around the code, so that a camera finds its edges.
constexpr int kQuietZone = 2;

}  // namespace

QImage encodeQrModules(const QString& text, QrErrorCorrection level) {
    if (text.isEmpty()) {
        return {};
    }
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        writer.setEncoding(ZXing::CharacterSet::UTF8);
        // The quiet zone is added when painting; a margin here would widen the image and be
        // counted twice.
        writer.setMargin(0);
        // The writer's scale of 0 to 8 (L 0-2, M 3-4, Q 5-6, H 7-8).
        switch (level) {
            case QrErrorCorrection::low:
                writer.setEccLevel(1);
                break;
            case QrErrorCorrection::medium:
                writer.setEccLevel(4);
                break;
            case QrErrorCorrection::quartile:
                writer.setEccLevel(6);
                break;
            case QrErrorCorrection::high:
                writer.setEccLevel(8);
                break;
        }
        // Width and height 0: one pixel per module.
        const ZXing::BitMatrix matrix = writer.encode(text.toStdWString(), 0, 0);
        QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
        for (int y = 0; y < matrix.height(); ++y) {
            // Fetched anew for each row, since QImage pads rows to four bytes: 21 modules take 24.
            uchar* line = image.scanLine(y);
            for (int x = 0; x < matrix.width(); ++x) {
                line[x] = matrix.get(x, y) ? 0 : 255;
            }
        }
        return image;
    } catch (const std::exception&) {
        return {};
    }
}

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qr_code_view"));
}

void QrCodeView::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    // A text that fails to encode replaces the old code with a null image, so no outdated code
    // stays on show.
    m_modules = encodeQrModules(text);
    update();
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_modules.isNull()) {
        return;
    }
    const int modules = m_modules.width() + 2 * kQuietZone;
    const int side = qMin(width(), height());
    // Whole pixels per module: a 21-module code in a 200 by 200 widget counts 25 with its quiet
    // zone, so scale is 8, drawn 168 and the origin 16, 16. Below 25 pixels the scale stays 1 and
    // the quiet zone shrinks first.
    const int scale = qMax(1, side / modules);
    const int drawn = m_modules.width() * scale;
    const QPoint origin((width() - drawn) / 2, (height() - drawn) / 2);
    for (int y = 0; y < m_modules.height(); ++y) {
        const uchar* line = m_modules.constScanLine(y);
        for (int x = 0; x < m_modules.width(); ++x) {
            // Light modules need no drawing, as the white fill already shows them.
            if (line[x] == 0) {
                painter.fillRect(origin.x() + x * scale, origin.y() + y * scale, scale, scale, Qt::black);
            }
        }
    }
}

}  // namespace zuvaro::app

#include "moc_qr_code_view.cpp"
