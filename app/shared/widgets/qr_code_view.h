#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace zuvaro::app {

// How much of a QR code may be lost and still read: about 7, 15, 25 or 30 %.
enum class QrErrorCorrection { low, medium, quartile, high };

// The modules of a QR code for `text` (one pixel each, black on white, no quiet zone) in the
// smallest version that holds it at `level`, or a null image when the text cannot be encoded
// (empty or too long).
QImage encodeQrModules(const QString& text, QrErrorCorrection level = QrErrorCorrection::low);

// Draws a QR code of a text exactly as given, in black on white with a quiet zone, as large
// as whole modules allow in the widget.
class QrCodeView : public QWidget {
    Q_OBJECT

public:
    explicit QrCodeView(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // Whether a code is drawn (the text could be encoded).
    bool hasCode() const { return !m_modules.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QImage m_modules;
};

}  // namespace zuvaro::app
