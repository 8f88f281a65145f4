#pragma once

// The wallet screens' test classes, run one after the other by one executable.
int runTransactionListPageTests(int argc, char** argv);
int runPayPasswordTests(int argc, char** argv);
int runWithdrawPageTests(int argc, char** argv);
int runWalletScreenshotTests(int argc, char** argv);
int runOnlinePayLauncherTests(int argc, char** argv);
int runPaymentResultPageTests(int argc, char** argv);
int runRechargePageTests(int argc, char** argv);
int runWalletPageTests(int argc, char** argv);
int runWalletScreenPictureTests(int argc, char** argv);
