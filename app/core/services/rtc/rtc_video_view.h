#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace zuvaro::rtc {

// The widget that shows one video of a media session: the own camera or a remote track. The
// picture is fitted inside without cropping, the own camera mirrored; the view is black while
// there is no frame. An implementation gives it the widget that shows the frames
// (setContent), or paints them itself.
class RtcVideoView : public QWidget {
    Q_OBJECT

public:
    // `trackLabel` names what the view shows ("local", a uid, a track id); `mirrored` for the
    // own camera.
    RtcVideoView(QString trackLabel, bool mirrored, QWidget* parent = nullptr);
    ~RtcVideoView() override;

    const QString& trackLabel() const { return m_trackLabel; }
    bool isMirrored() const { return m_mirrored; }

    // The widget that shows the frames, laid over the whole view; the view owns it. Null shows
    // black.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_trackLabel;
    bool m_mirrored = false;
    QPointer<QWidget> m_content;
};

}  // namespace zuvaro::rtc
