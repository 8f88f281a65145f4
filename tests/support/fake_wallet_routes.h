#pragma once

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

}  // namespace zuvaro::testing
