#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPainter;
class QPushButton;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

// The line icons of the create menu and the create sheets, drawn in a colour into a box.
namespace create_chat_icons {
enum class Glyph { camera, globe, lock, search, group, megaphone, check, close, qrScanner };
void paint(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color, qreal stroke = 1.8);
}  // namespace create_chat_icons

// A small turning ring, for a running request.
class SheetSpinner : public QWidget {
    Q_OBJECT

public:
    explicit SheetSpinner(int diameter, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    int m_angle = 0;
    QColor m_color;
    ClockTimer* m_timer;
};

// The square or round avatar well: a camera (or megaphone) until a picture is picked, then
// the picture covering it. A click asks for a pick.
class AvatarPickButton : public QWidget {
    Q_OBJECT

public:
    AvatarPickButton(int side, bool circle, create_chat_icons::Glyph glyph, QWidget* parent = nullptr);
    void setImagePath(const QString& path);
    const QString& imagePath() const { return m_path; }
    bool hasImage() const { return !m_image.isNull(); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_side;
    bool m_circle;
    int m_glyphSide;
    create_chat_icons::Glyph m_glyph;
    QString m_path;
    QImage m_image;
};

// One public/private choice: the icon in a circle, the title over the subtitle and a radio mark.
class GroupTypeOption : public QWidget {
    Q_OBJECT

public:
    GroupTypeOption(create_chat_icons::Glyph glyph, const QString& title, const QString& subtitle,
                    QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString title() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    create_chat_icons::Glyph m_glyph;
    bool m_selected = false;
    QLabel* m_title;
    QLabel* m_subtitle;
};

// The red bar of a failed create, floating over the sheet: the text, an optional action and a
// close button, all white.
class CreateSheetErrorBar : public QWidget {
    Q_OBJECT

public:
    CreateSheetErrorBar(const QString& text, const QString& actionText, QWidget* parent = nullptr);
    QString text() const;
    QPushButton* actionButton() const { return m_action; }  // nullptr without an action
    QPushButton* closeButton() const { return m_close; }

Q_SIGNALS:
    void actionTriggered();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label;
    QPushButton* m_action = nullptr;
    QPushButton* m_close;
};

// A thin line in the divider colour.
QWidget* makeSheetDivider(QWidget* parent = nullptr);

// A colour as a style-sheet value, alpha included ("#AARRGGBB").
QString colorRule(const QColor& color);

}  // namespace zuvaro::app
