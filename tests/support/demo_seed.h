#pragma once

#include <QtGlobal>

namespace zuvaro::testing {

class FakeService;

// What the demo account's seeding made: the people's ids and the chats' ids.
struct DemoAccount {
    qint64 demo = 0;
    qint64 lina = 0;
    qint64 bo = 0;
    qint64 linaChat = 0;
    qint64 hikersChat = 0;
    qint64 announcementChannel = 0;
};

// The demo account that the dev service serves ("demo" / "demo1234", with "lina" and "bo"):
// a private chat with one message of every kind, a group, an account that answers calls, the
// announcement channel and, above two, `chats` private chats in all; Lina and Bo as its
// contacts; the red packet and the transfer of Lina's chat in its wallet, in the states the
// chat tells; and every file its messages name.
DemoAccount seedDemoAccount(FakeService& service, int chats = 2);

}  // namespace zuvaro::testing
