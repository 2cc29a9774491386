/*
 * Starts the screen's statistics page view before it appears and ends it before it disappears.
 */
#include "screens/common/PageViewScreen.h"

#include "app/VDAppStatistics.h"

void PageViewScreen::viewWillAppear(bool) { VDAppStatistics::pageviewStartWithViewController(*this); }

void PageViewScreen::viewWillDisappear(bool) { VDAppStatistics::pageviewEndWithViewController(*this); }
