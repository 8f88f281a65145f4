#pragma once

// The wallet screens' test classes, run one after the other by one executable.
int runTransactionListPageTests(int argc, char** argv);
int runPayPasswordTests(int argc, char** argv);
int runWithdrawPageTests(int argc, char** argv);
int runWalletScreenshotTests(int argc, char** argv);
