/*
 * Builds the header view, checking that it runs on the main thread; userLoginClick ignores its
 * sender.
 */
#include "widgets/UserHeaderView.h"

#include "platform/runloop/ThreadChecker.h"

UserHeaderView::UserHeaderView(ui::Rect frame) : ui::View(frame) { VD_DCHECK_ON_MAIN_THREAD(); }

void UserHeaderView::userLoginClick(ui::Control&) {}
