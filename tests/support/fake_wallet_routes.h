#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace zuvaro::testing {

class FakeService;

// The in-memory wallet of one user of the double, for other route families (the VIP purchase
// takes its price from the balance) and for tests. `userId` is the numeric id as text
// ("10001"), the "uuid-<id>" form the account routes give, or a user's own "uuid".
// A wallet that was never touched has balance 0, no pay password and is not locked.
double fakeWalletBalance(FakeService& service, const QString& userId);
void setFakeWalletBalance(FakeService& service, const QString& userId, double balance);
bool fakeWalletLocked(FakeService& service, const QString& userId);
void setFakeWalletLocked(FakeService& service, const QString& userId, bool locked);

// Seeding and inspection of the rest of the family, for the wallet tests.

// The six-digit payment password; empty: none set.
QString fakeWalletPayPassword(FakeService& service, const QString& userId);
void setFakeWalletPayPassword(FakeService& service, const QString& userId, const QString& password);

// GET /wallet/settings answers this object as it stands.
void setFakeWalletSettings(FakeService& service, const QJsonObject& settings);
// The methods, as the double serves them ("account_info" and "fields" are JSON texts).
void setFakeRechargeMethods(FakeService& service, const QJsonArray& methods);
void setFakeWithdrawMethods(FakeService& service, const QJsonArray& methods);
void setFakeOnlinePayOptions(FakeService& service, const QJsonObject& options);

// A movement of points, newest last; the double gives it an "id" when it has none.
void addFakeWalletTransaction(FakeService& service, const QString& userId, const QJsonObject& transaction);
QList<QJsonObject> fakeWalletTransactions(FakeService& service, const QString& userId);
QList<QJsonObject> fakeRechargeOrders(FakeService& service, const QString& userId);
// A recharge order stored exactly as given (any status or none, any id key or none), served
// with the others, newest first, by GET /wallet/recharge-orders; added last, it is the newest.
void addFakeRechargeOrder(FakeService& service, const QString& userId, const QJsonObject& order);
QList<QJsonObject> fakeWithdrawRequests(FakeService& service, const QString& userId);

// An online payment order made by POST /wallet/online-pay/create. Setting "paid" credits the
// amount to its owner once.
QJsonObject fakeOnlinePayOrder(FakeService& service, const QString& outTradeNo);
void setFakeOnlinePayOrderStatus(FakeService& service, const QString& outTradeNo, const QString& status);

// Red packets and transfers, stored by their "id" text as a test gives them. GET answers the
// stored record, a red packet with the caller's "is_claimed" and "claimed_amount".
void addFakeRedPacket(FakeService& service, const QJsonObject& redPacket);
QJsonObject fakeRedPacket(FakeService& service, const QString& id);
void addFakeTransfer(FakeService& service, const QJsonObject& transfer);
QJsonObject fakeTransfer(FakeService& service, const QString& id);
// A claim of packet `id` by `userId`, and the receiver's accept or reject of transfer `id`,
// made as the routes make them (the record, the wallets and their movements), for seeding a
// history; false when the route would have refused.
bool claimFakeRedPacket(FakeService& service, const QString& id, const QString& userId);
bool settleFakeTransfer(FakeService& service, const QString& id, bool accept);

}  // namespace zuvaro::testing
