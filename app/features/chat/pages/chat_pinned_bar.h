#pragma once

#include "app/shared/accessibility/accessible_text.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace zuvaro::app {

class AnnouncementIconButton;
class AnnouncementStackIndicator;

// The bar under the header that shows one pinned entry: the stack indicator of the entries,
// the title, the entry's text in one elided line, the close button and, from two entries on,
// the list button. A tap that no button takes is a tap on the entry. It shows what it was last
// given and reports through its signals. A reader hears the title, the whole entry and which of
// the entries it is; a press is a tap on the entry.
class ChatPinnedBar : public QWidget, public AccessibleText {
    Q_OBJECT

public:
    static constexpr int kHeight = 64;

    explicit ChatPinnedBar(QWidget* parent = nullptr);

    // `index` of `count` entries, and the shown entry's text.
    void setEntry(int count, int index, const QString& text);
    const QString& text() const { return m_text; }

    QString accessibleTextName() const override;
    QString accessibleTextDescription() const override;
    Role accessibleTextRole() const override { return Role::button; }
    bool accessibleTextPressable() const override { return true; }
    void accessibleTextPress() override;

Q_SIGNALS:
    void tapped();
    void closeRequested();
    void listRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    void elide();

    AnnouncementStackIndicator* m_indicator;
    QLabel* m_title;
    QLabel* m_textLabel;
    AnnouncementIconButton* m_close = nullptr;
    AnnouncementIconButton* m_list = nullptr;
    QString m_text;
    int m_count = 0;
    int m_index = 0;
    bool m_dark = false;
};

}  // namespace zuvaro::app
