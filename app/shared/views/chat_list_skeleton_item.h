#pragma once

#include <QWidget>

namespace zuvaro::app {

class ShimmerLoading;

// The placeholder row of the chat list while it loads: an avatar circle, the name and preview
// bars and the time bar, under one shimmer.
class ChatListSkeletonItem : public QWidget {
    Q_OBJECT

public:
    explicit ChatListSkeletonItem(QWidget* parent = nullptr);

    ShimmerLoading* shimmer() const { return m_shimmer; }

private:
    ShimmerLoading* m_shimmer;
};

}  // namespace zuvaro::app
