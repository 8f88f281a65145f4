#pragma once

#include "app/core/router/page_route.h"

#include <QMetaType>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace zuvaro::app {

// What the remark editor answers: the remark, trimmed (empty: show the nickname).
struct EditContactInfoResult {
    QString remark;
};

// The remark editor of a contact: the nickname, username and id as read-only rows, and the
// remark field (at most 30 characters, with its counter). "Done" and the field's return key
// close it with the trimmed remark; the back arrow closes it with nothing.
class EditContactInfoPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxRemarkLength = 30;

    EditContactInfoPage(QString nickname, std::optional<QString> username, QString userId,
                        QString currentRemark, PageCloser close, QWidget* parent = nullptr);

    QLineEdit* remarkField() const { return m_remark; }
    QLabel* counter() const { return m_counter; }
    QToolButton* doneButton() const { return m_done; }
    QToolButton* backButton() const { return m_back; }
    QList<QWidget*> readonlyRows() const { return m_rows; }

    void _finish();
    void leave();

Q_SIGNALS:
    void finished(const zuvaro::app::EditContactInfoResult& result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateCounter();

    PageCloser m_close;
    QLineEdit* m_remark;
    QLabel* m_counter;
    QToolButton* m_done;
    QToolButton* m_back;
    QList<QWidget*> m_rows;
};

}  // namespace zuvaro::app

Q_DECLARE_METATYPE(zuvaro::app::EditContactInfoResult)
