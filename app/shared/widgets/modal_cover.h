#pragma once

class QWidget;

namespace zuvaro::app {

// What a modal surface covers while it shows: a bottom sheet, a dialog's card (its cover), a
// full-window screen such as the incoming call. What lies beneath it in its layer (its siblings
// lower in the stacking order) takes no click, key, focus, shortcut or accessibility press (it is
// disabled) and shows nothing to a screen reader; once the last modal over it goes, in whatever
// order they close, it comes back as it was (a widget its owner had disabled stays disabled).
// The cover is given back when the modal goes, should it go without closing.
void coverBeneathModal(QWidget* modal);
// Adds `widget` to what the open `modal` covers: the control that opened it from outside its
// layer (the meeting chip above its own confirmation).
void alsoCoverBeneathModal(QWidget* modal, QWidget* widget);
void uncoverBeneathModal(QWidget* modal);

// Whether `widget` or one of its ancestors lies beneath an open modal.
bool isBeneathModal(const QWidget* widget);
// Whether a modal is open (and shown) in `context`'s window.
bool isModalOpenIn(const QWidget* context);

// Raises `widget` over its siblings, but never over a modal that covers it (one opened after it).
void raiseBeneathModals(QWidget* widget);

// Tab and Shift+Tab inside `modal`: the focus goes round its own enabled controls (the modal
// itself when it has none), never to what lies beneath. Always true, for focusNextPrevChild.
bool focusNextInModal(QWidget* modal, bool next);

}  // namespace zuvaro::app
