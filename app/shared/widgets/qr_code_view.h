#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace zuvaro::app {

// The modules of a QR code for `text` (one pixel each, black on white, no quiet zone), or a
// null image when the text cannot be encoded (empty or too long).
QImage encodeQrModules(const QString& text);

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
