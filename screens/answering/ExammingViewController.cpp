/*
 * The answering screen: it pages through the pager's question set in a strip of three web views,
 * moves between them, and carries the tool buttons, the options panel and the navigation bar that
 * follows a page's scrolling. loadView makes the strip, the move controller, the
 * group-instructions banner, the notes opener and the favourite toggle, and each of them calls
 * back through a weak reference, so none of them keeps the screen alive. Every re-placing of the
 * pages goes through resetScrollView, which turns touches off until the strip reports its pages
 * loaded. Scroll events from the paging view go to the move controller; those from a page's own
 * scroll view move the bar. The tools act on the question at the strip's current index.
 */
#include "screens/answering/ExammingViewController.h"

#include <algorithm>
#include <utility>

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/Session.h"
#include "app/SettingDefaults.h"
#include "app/VDAppStatistics.h"
#include "app/VDHelper.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/answering/AnsweringSettingsScreen.h"
#include "screens/answering/BaseTestHtmlViewController.h"
#include "screens/answering/ErrorFeedbackScreen.h"
#include "screens/answering/FavouriteToggle.h"
#include "screens/answering/OpenTrace.h"
#include "screens/answering/PageMove.h"
#include "screens/answering/PageStrip.h"
#include "screens/answering/QuestionCardViewController.h"
#include "screens/answering/QuestionNotesOpener.h"
#include "screens/answering/StyleExplainBanner.h"
#include "screens/common/FailurePresenter.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/KeyboardFocus.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Notifications.h"
#include "ui/WeakScreen.h"
#include "widgets/Dialog.h"
#include "widgets/MenuIcon.h"

namespace {

constexpr double kButtonSize = 44;
// The foot is 44 + 12 = 56 points tall, and the pages end that far above the bottom edge.
constexpr double kFootHeight = kButtonSize + 12;
constexpr double kOptionsWidth = 120;
constexpr double kOptionsRowHeight = 44;

// The main run loop's clock, the one startTime_ is stamped with.
double clockNow() { return rl::RunLoop::main().now(); }

}  // namespace

ExammingViewController::ExammingViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

ExammingViewController::~ExammingViewController() {
  core::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<TestHtmlPageOwner> ExammingViewController::asOwner() {
  // An aliasing pointer: it shares the screen's ownership but points at its TestHtmlPageOwner
  // part, so a page's weak pointer to it expires with the screen.
  return std::shared_ptr<TestHtmlPageOwner>(shared_from_this(), static_cast<TestHtmlPageOwner*>(this));
}

const QuestionsArray& ExammingViewController::tests() const {
  // An empty set while there is no pager, so callers can read size() and loop without checking for
  // a pager.
  static const QuestionsArray kNone;
  return testPager_ ? testPager_->testArray() : kNone;
}

int ExammingViewController::testCount() const { return static_cast<int>(tests().size()); }

int ExammingViewController::indexOf(const std::shared_ptr<Questions>& test) const {
  const auto& all = tests();
  const auto found = std::find(all.begin(), all.end(), test);
  // A question that is not in the set (compared by pointer), or a null one, maps to 0, the first
  // page.
  return found == all.end() ? 0 : static_cast<int>(found - all.begin());
}

// Before loadView has made the strip and the move controller, these accessors give 0, null or
// false.
int ExammingViewController::currentIndex() const { return strip_ ? strip_->currentIndex() : 0; }

std::shared_ptr<ui::WebView> ExammingViewController::pageWebView(int index) const {
  return strip_ ? strip_->pageWebView(index) : nullptr;
}

std::shared_ptr<ui::ScrollView> ExammingViewController::pageScrollView() const {
  return strip_ ? strip_->myScrollView() : nullptr;
}

bool ExammingViewController::isFirstHud() const { return strip_ && strip_->isFirstHud(); }

int ExammingViewController::loadNumber() const { return strip_ ? strip_->loadNumber() : 0; }

std::shared_ptr<BaseTestHtmlViewController> ExammingViewController::basetestVC(int index) const {
  return strip_ ? strip_->basetestVC(index) : nullptr;
}

bool ExammingViewController::isTouch() const { return move_ && move_->isTouch(); }

int ExammingViewController::scrollSlide() const { return move_ ? move_->scrollSlide() : 0; }

ui::NavigationBar* ExammingViewController::navigationBar() const {
  auto* nav = navigationController();
  return nav ? &nav->navigationBar() : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Life cycle

void ExammingViewController::loadView() {
  // Every callback below locks this weak reference, so an event that arrives after the screen is
  // gone does nothing.
  const auto weak = ui::weakScreen(*this);
  PageStrip::Events stripEvents;
  stripEvents.placed = [weak] {
    if (auto self = weak.lock()) self->setNavigationBarHidden();
  };
  stripEvents.loaded = [weak] {
    if (auto self = weak.lock()) self->pagesLoaded();
  };
  stripEvents.built = [weak](int index) {
    if (auto self = weak.lock()) self->pagesBuilt(index);
  };
  strip_ = std::make_shared<PageStrip>(asOwner(), std::move(stripEvents));
  PageMove::Events moveEvents;
  moveEvents.touches = [weak](bool enabled) {
    // The root view is touched only once it has been loaded.
    if (auto self = weak.lock(); self && self->isViewLoaded())
      self->view().setUserInteractionEnabled(enabled);
  };
  moveEvents.finished = [weak] {
    if (auto self = weak.lock()) self->moveFinished();
  };
  // The move controller is made over the strip, so the strip has to be made first.
  move_ = std::make_shared<PageMove>(*strip_, std::move(moveEvents));
  banner_ = std::make_shared<StyleExplainBanner>();
  auto pushNotes = [weak](const std::shared_ptr<ui::ViewController>& notes) {
    if (auto self = weak.lock()) self->pushScreen(notes);
  };
  notes_ = std::make_shared<QuestionNotesOpener>(context_, std::move(pushNotes));
  auto showStar = [weak](const std::shared_ptr<Questions>& test, bool fav) {
    if (auto self = weak.lock()) self->showFavourite(test, fav);
  };
  favourite_ = std::make_shared<FavouriteToggle>(context_->services(), std::move(showStar));
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  const ui::Rect bounds = root->bounds();

  // The pages end above a foot that holds the move and tool buttons, so nothing of a page (its tool row
  // of favourite, note and redo above all) ever lies under them.
  root->addSubview(
      strip_->loadScrollView(ui::Rect(0, 0, PageStrip::kPageWidth, bounds.height() - kFootHeight),
                             weakAs<ui::ScrollViewDelegate>()));

  // Makes a foot or panel button: an optional title and image, and a member function that runs on
  // the locked screen when it is tapped; a tap after the screen is gone does nothing.
  auto button = [&](ui::Rect frame, const char* title, const char* image,
                    void (ExammingViewController::*action)()) {
    auto b = std::make_shared<ui::Button>(frame);
    if (title) b->setTitle(title);
    if (image) b->setImage(ui::Image::named(image));
    b->addTarget(ui::ControlEvent::TouchUpInside, [weak, action](ui::Control&) {
      if (auto self = weak.lock()) ((*self).*action)();
    });
    return b;
  };
  // The buttons sit 6 points above the bottom edge, inside the 56-point foot; with a height of
  // 568, bottom is 518 and a button spans 518 to 562, while the foot starts at 512.
  const double bottom = bounds.height() - kButtonSize - 6;
  previousButton_ = button({6, bottom, kButtonSize + 16, kButtonSize}, kPreviousTitle, nullptr,
                           &ExammingViewController::previousClick);
  // Both move buttons are 60 wide; with a width of 320 the next button starts at 254 and ends at
  // 314, mirroring the previous one at 6.
  nextButton_ = button({bounds.width() - kButtonSize - 22, bottom, kButtonSize + 16, kButtonSize}, kNextTitle,
                       nullptr, &ExammingViewController::nextClick);
  // The middle button submits in exam mode and reports an error otherwise; the mark button beside it
  // submits a practice run.
  btnExplain_ = button({bounds.width() / 2 - kButtonSize / 2, bottom, kButtonSize, kButtonSize}, nullptr,
                       "ic_t_wrongredo", &ExammingViewController::explainButtonClick);
  // Placed left of the middle button with an 8-point gap: with a width of 320 the middle button
  // starts at 138 and the mark button at 138 − 44 − 8 = 86.
  btnMark_ =
      button({bounds.width() / 2 - kButtonSize / 2 - kButtonSize - 8, bottom, kButtonSize, kButtonSize},
             nullptr, nullptr, &ExammingViewController::markButtonClick);
  // The submit picture is set as a stretchable background only when the image is found.
  if (auto mark = ui::Image::named("ic_t_submit2")) btnMark_->setBackgroundImage(mark->resizable({}));
  // The move buttons stand in the foot: on a dark ground of their own they show on the white day page's
  // foot and on the night page's.
  for (auto* b : {&previousButton_, &nextButton_}) {
    (*b)->setBackgroundColor(ui::Color::black().withAlpha(0.45));
    (*b)->setTitleColor(ui::Color::white());
    (*b)->layer().setCornerRadius(6);
  }
  // A flexible top margin keeps the foot buttons at the bottom when the view's height changes.
  for (auto* b : {&previousButton_, &nextButton_, &btnExplain_, &btnMark_}) {
    (*b)->setAutoresizingMask(ui::kAutoresizingFlexibleTopMargin);
    (*b)->setExclusiveTouch(true);  // a second finger on another foot button does nothing meanwhile
    root->addSubview(*b);
  }

  // The options panel: a dimmed background that closes it, and the panel with the card and settings.
  bg_moreView_ = std::make_shared<ui::View>(bounds);
  bg_moreView_->setAutoresizingMask(ui::kAutoresizingFlexibleHeight | ui::kAutoresizingFlexibleWidth);
  bg_moreView_->setHidden(true);
  // The whole dimmed area is one button whose action toggles the panel; since it is shown only
  // while the panel is open, a tap on it closes the panel.
  bgBtn_ = button(bg_moreView_->bounds(), nullptr, nullptr, &ExammingViewController::hiddenMoreView);
  bgBtn_->setBackgroundColor(ui::Color::black().withAlpha(0.2));
  bgBtn_->setAutoresizingMask(ui::kAutoresizingFlexibleHeight | ui::kAutoresizingFlexibleWidth);
  bg_moreView_->addSubview(bgBtn_);
  root->addSubview(bg_moreView_);
  // The panel is right-aligned 4 points from the edge and is two rows (88 points) tall; its y is
  // set each time it opens (hiddenMoreView).
  optionsView_ = std::make_shared<ui::View>(
      ui::Rect(bounds.width() - kOptionsWidth - 4, 0, kOptionsWidth, 2 * kOptionsRowHeight));
  optionsView_->setBackgroundColor(ui::Color::rgb255(40, 40, 40));
  optionsView_->setHidden(true);
  btnCard_ = button({0, 0, kOptionsWidth, kOptionsRowHeight}, kCardTitle, nullptr,
                    &ExammingViewController::cardClick);
  btnSetting_ = button({0, kOptionsRowHeight, kOptionsWidth, kOptionsRowHeight}, kSettingTitle, nullptr,
                       &ExammingViewController::settingClick);
  for (auto* b : {&btnCard_, &btnSetting_}) {
    (*b)->setTitleColor(ui::Color::white());
    optionsView_->addSubview(*b);
  }
  root->addSubview(optionsView_);
  setView(root);
}

void ExammingViewController::viewDidLoad() {
  openTrace("screen loads");
  // The move buttons stay hidden until the strip reports its first pages built (pagesBuilt).
  previousButton_->setHidden(true);
  nextButton_->setHidden(true);
  // With this flag set, the first setNavigationBarHidden records the bar's resting place in
  // topInset_Y_.
  isFirstEnter_ = true;
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  const auto weak = ui::weakScreen(*this);
  // The left item stands in for the system back button, so leaving runs backClick and its record
  // save; the back item is the title shown on screens pushed above this one.
  navigationItem().setLeftBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->backClick();
      }));
  if (!chapterName_.empty()) setTitle(chapterName_);
  currentMode_ = originalMode_;
  loadMainView(currentMode_);
  // Starts at the pager's current question, or at the first question when there is none; nothing
  // is placed for an empty set.
  if (testCount() > 0) initialize(testPager_->currentTest() ? indexOf(testPager_->currentTest()) : 0);
  // The idle timer is turned off while the setting asks for an always-lit screen;
  // viewWillDisappear turns it back on.
  if (SettingDefaults().isScreenAlwaysLight()) enableScreenLight(true);
}

void ExammingViewController::viewWillAppear(bool animated) {
  // The foot takes the page's colour (night mode may have changed in the settings).
  view().setBackgroundColor(BaseTestHtmlViewController::backgroundColor(SettingDefaults().isNightMode()));
  VDAppStatistics::pageviewStartWithViewController(*this);
  const auto weak = ui::weakScreen(*this);
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withImage(
      MenuIcon::image(), ui::BarButtonItem::Style::Plain, [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->hiddenMoreView();
      }));
  // Closed on each appearance; the flag matches the hidden views, so the next toggle opens the
  // panel.
  isMoreViewHidden_ = true;
  bg_moreView_->setHidden(true);
  optionsView_->setHidden(true);
  if (auto* bar = navigationBar()) bar->setBarStyle(ui::BarStyle::BlackTranslucent);
  setNavigationBarHidden();
  // The keys come into use: the bar comes back for them.
  auto& center = core::NotificationCenter::defaultCenter();
  // Removed first, so repeated appearances never register the observer twice.
  center.removeObserver(this);
  center.addObserver(
      ui::kKeyboardFocusRingDidChangeNotification,
      ui::whileAlive(*this,
                     [](ExammingViewController& self, const core::Notification&) {
                       // While keyboard focus is shown, the bar is put back at its resting place.
                       if (self.keysInUse()) self.keepBarInPlace();
                     }),
      this);
}

void ExammingViewController::viewWillDisappear(bool animated) {
  // Undoes what viewWillAppear and viewDidLoad set up: the focus observer, the bar's style and
  // place, and the lit screen.
  core::NotificationCenter::defaultCenter().removeObserver(this);
  setNavigationBarHidden();
  enableScreenLight(false);
  if (auto* bar = navigationBar()) bar->setBarStyle(ui::BarStyle::Black);
  hideStyleHud();
  // A screen left while its pages build takes its progress overlay with it.
  if (isFirstHud()) context_->dialog().hideProgress();
  VDAppStatistics::pageviewEndWithViewController(*this);
}

// ---------------------------------------------------------------------------------------------------
// Modes and building

void ExammingViewController::loadMainView(AnsweringMode mode) {
  // The buttons are null before loadView, hence the checks.
  if (btnExplain_)
    btnExplain_->setImage(ui::Image::named(mode == AnsweringMode::Exam ? "ic_t_submit" : "ic_t_wrongredo"));
  if (btnMark_) btnMark_->setHidden(mode != AnsweringMode::Practice);
  startTime_ = clockNow();
  // Practice starts with the explanation hidden and sends no script to the page; reading shows it
  // (isShowExplain true) and exam hides it, and both run the user-dis-analysis call on the visible
  // page.
  if (mode == AnsweringMode::Practice) {
    isShowExplain_ = false;
    return;
  }
  isShowExplain_ = mode == AnsweringMode::Reading;
  runVisiblePageScript(VDHelper::kUserDisAnalysis);
}

void ExammingViewController::changeExamMode(AnsweringMode mode, bool reset) {
  VD_DCHECK_ON_MAIN_THREAD();
  currentMode_ = mode;
  // A reset clears the state and reply of every question in the set before the pages are rebuilt
  // from the first one.
  if (reset)
    for (const auto& test : tests()) {
      test->state = AnswerState::NotAnswered;
      test->reply.clear();
    }
  loadMainView(mode);
  resetScrollView(0);
}

void ExammingViewController::skipTestWithIndex(int index) {
  VD_DCHECK_ON_MAIN_THREAD();
  resetScrollView(index);
}

void ExammingViewController::refreshView() {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!testPager_) return;
  // Re-places the strip at the pager's current question (index 0 when it is not in the set).
  resetScrollView(indexOf(testPager_->currentTest()));
}

void ExammingViewController::initialize(int index) {
  VD_DCHECK_ON_MAIN_THREAD();
  strip_->initialize(weakAs<ui::ScrollViewDelegate>());
  resetScrollView(index);
}

void ExammingViewController::resetScrollView(int index) {
  VD_DCHECK_ON_MAIN_THREAD();
  const int count = testCount();
  // Nothing happens for an empty set, or before the strip has its page web views.
  if (count == 0 || !strip_ || !strip_->pageWebView(1)) return;
  // The index is clamped to the set: with 10 questions, 12 becomes 9 and −1 becomes 0.
  index = std::clamp(index, 0, count - 1);
  // Any running move stops at the target's offset, 320 × index (2880 for index 9).
  move_->stop(PageStrip::kPageWidth * index);
  testPager_->setCurrentTest(tests()[static_cast<std::size_t>(index)]);
  // Touches stay off until the strip reports its pages loaded (pagesLoaded).
  setInteraction(false);
  strip_->resetScrollView(index);
}

void ExammingViewController::setInteraction(bool enabled) {
  if (strip_ && strip_->myScrollView()) strip_->myScrollView()->setScrollEnabled(enabled);
  if (isViewLoaded()) view().setUserInteractionEnabled(enabled);
}

void ExammingViewController::pagesLoaded() {
  VD_DCHECK_ON_MAIN_THREAD();
  // Touches come back only when no slide is running; while one is running, the move controller
  // turns them on itself through its touches event.
  if (move_->scrollSlide() == 0) setInteraction(true);
}

void ExammingViewController::pagesBuilt(int index) {
  VD_DCHECK_ON_MAIN_THREAD();
  // The banner, the move buttons and the screen reader's focus wait until the pages of the
  // placement have been built.
  showStyle_Explain(index);
  previousButton_->setHidden(false);
  nextButton_->setHidden(false);
  focusOnQuestion();
}

// ---------------------------------------------------------------------------------------------------
// Moves

void ExammingViewController::nextClick() { move_->nextClick(); }

void ExammingViewController::previousClick() { move_->previousClick(); }

void ExammingViewController::moveFinished() {
  VD_DCHECK_ON_MAIN_THREAD();
  setNavigationBarHidden();
  const int index = currentIndex();
  // After a move, the pager follows the page now on show, then the banner is updated and the
  // learning record is saved unless unSaveRecord_ is set.
  if (index < testCount()) testPager_->setCurrentTest(tests()[static_cast<std::size_t>(index)]);
  showStyle_Explain(index);
  if (!unSaveRecord_) saveToLastLearningRecord();
  focusOnQuestion();
}

void ExammingViewController::focusOnQuestion() {
  // Once the screen is up: a build that ends after the user left tells nothing.
  const ui::AppearanceState shown = appearanceState();
  if (shown == ui::AppearanceState::Disappeared || shown == ui::AppearanceState::Disappearing) return;
  // Screen readers are told the layout changed and are pointed at the web view on show.
  if (auto page = strip_ ? strip_->webViewOnShow() : nullptr)
    core::NotificationCenter::defaultCenter().post(ui::kAccessibilityLayoutChangedNotification,
                                                   std::shared_ptr<void>(page));
}

bool ExammingViewController::keysInUse() const {
  const ui::Window* window = viewIfLoaded() ? viewIfLoaded()->window() : nullptr;
  const ui::KeyboardFocus* keys = window ? ui::KeyboardFocus::of(*window) : nullptr;
  // False when the view is not loaded, has no window, or its window has no keyboard focus ring
  // shown.
  return keys && keys->ringShown();
}

// ---------------------------------------------------------------------------------------------------
// Scroll views: the paging view's swipes, and the pages' own vertical scrolling for the bar.

void ExammingViewController::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
  // The pages' own scroll views report here too; only the paging view's events go to the move
  // controller.
  if (&scrollView == pageScrollView().get()) move_->scrollViewWillBeginDragging(scrollView);
}

void ExammingViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  if (&scrollView == pageScrollView().get()) {
    move_->scrollViewDidScroll(scrollView);
    return;
  }
  // A page scrolled vertically: the navigation bar follows it.
  auto* bar = navigationBar();
  if (!bar) return;
  // The bar follows only on a tall page, one whose content is taller than the page minus the bar
  // and the status bar; atBottom is true once the offset reaches its maximum.
  const double offsetY = scrollView.contentOffset().y;
  const double pageHeight = scrollView.bounds().height();
  BarInput in{bar->frame().origin.y,
              bar->frame().height(),
              statusBarHeight_,
              topInset_Y_,
              lastOffsetY_,
              offsetY,
              scrollView.contentSize().height > pageHeight - kBarHeight - statusBarHeight_,
              offsetY >= scrollView.maximumContentOffset().y};
  if (in.tall) {
    ui::Rect frame = bar->frame();
    // While keyboard focus is in use, the bar stays at its resting place.
    frame.origin.y = keysInUse() ? topInset_Y_ : followingBarY(in);
    bar->setFrame(frame);
  }
  // Kept for every page scroll, short pages included, so the next change is measured from this
  // offset.
  lastOffsetY_ = offsetY;
}

void ExammingViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
  if (&scrollView == pageScrollView().get()) move_->scrollViewDidEndDragging(scrollView);
}

void ExammingViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  if (&scrollView == pageScrollView().get()) move_->scrollViewDidEndDecelerating(scrollView);
}

// ---------------------------------------------------------------------------------------------------
// Bars and panels

void ExammingViewController::setNavigationBarHidden() {
  auto* bar = navigationBar();
  if (!bar) return;
  if (isFirstEnter_) {
    // topInset_Y_ is recorded on the first call only, as the bar's y plus the status bar height;
    // later calls put the bar back there.
    topInset_Y_ = bar->frame().origin.y + statusBarHeight_;
    isFirstEnter_ = false;
  }
  // Room at the top of each page for the bar when the pages run on under it (a translucent bar); an
  // opaque bar already stands above the pages, and room there would only be an empty band.
  const double underBar = bar->isTranslucent() ? bar->frame().height() + statusBarHeight_ : 0;
  // With a 44-point bar and a 20-point status bar, each page gets a top inset of 64 and is
  // scrolled to −64, so its top starts just under the bar.
  for (int index = 1; index <= 3; ++index) {
    const auto web = pageWebView(index);
    if (!web) continue;
    ui::EdgeInsets inset = web->scrollView().contentInset();
    inset.top = underBar;
    web->scrollView().setContentInset(inset);
    web->scrollView().setContentOffset({web->scrollView().contentOffset().x, -underBar});
  }
  bar->setBackgroundColor(ui::Color::black());
  ui::Rect frame = bar->frame();
  frame.origin.y = topInset_Y_;
  bar->setFrame(frame);
}

void ExammingViewController::keepBarInPlace() {
  auto* bar = navigationBar();
  // Nothing is done before topInset_Y_ has been recorded, or when the bar is already there.
  if (!bar || isFirstEnter_ || bar->frame().origin.y == topInset_Y_) return;
  ui::Rect frame = bar->frame();
  frame.origin.y = topInset_Y_;
  bar->setFrame(frame);
}

double ExammingViewController::followingBarY(const BarInput& in) {
  // moved is positive while the reader scrolls down. Example: bar height 44, status bar 20,
  // topInsetY 20, barY 20; scrolling from 100 to 130 gives moved 30, and since 20 + 44 > 0 the bar
  // goes to max(20 − 30, −64) = −10.
  const double moved = in.offsetY - in.lastOffsetY;
  const double hiddenY = -(in.barHeight + in.statusBarHeight);
  if (moved > 0 && in.offsetY >= -(in.barHeight + in.statusBarHeight) &&
      in.barY + in.barHeight > in.topInsetY - in.statusBarHeight)
    return std::max(in.barY - moved, hiddenY);
  // Coming back only while the reader scrolls back up, and not from the bounce at the page's end.
  if (moved >= 0 || in.atBottom) return in.barY;
  // Continuing the example: scrolling back from 130 to 115 gives moved −15, so the bar goes to
  // min(−10 + 15, 20, 20) = 5; it comes back step by step, never below the smaller of the status
  // bar height and topInsetY.
  return std::min({in.barY - moved, in.statusBarHeight, in.topInsetY});
}

void ExammingViewController::hiddenMoreView() {
  isMoreViewHidden_ = !isMoreViewHidden_;
  bg_moreView_->setHidden(isMoreViewHidden_);
  optionsView_->setHidden(isMoreViewHidden_);
  ui::Rect frame = optionsView_->frame();
  // The panel opens just under the bar, wherever the bar's scrolling has left it.
  frame.origin.y = (navigationBar() ? navigationBar()->frame().origin.y : 0) + kBarHeight;
  optionsView_->setFrame(frame);
  if (!isMoreViewHidden_) {
    // Brought to the front so the dim and the panel lie over the pages and the foot buttons.
    view().bringSubviewToFront(*bg_moreView_);
    view().bringSubviewToFront(*optionsView_);
  }
}

// The middle button hands itself to markClick; the mark button calls it without a button.
void ExammingViewController::explainButtonClick() { markClick(btnExplain()); }

void ExammingViewController::markButtonClick() { markClick(); }

void ExammingViewController::hideView() {
  // Toggles only the dimmed background, not the panel.
  isMoreViewHidden_ = !isMoreViewHidden_;
  bg_moreView_->setHidden(isMoreViewHidden_);
}

bool ExammingViewController::accessibilityPerformEscape() {
  // Escape leaves the screen the way the back button does, record save included; returning true
  // reports the escape as handled.
  backClick();
  return true;
}

void ExammingViewController::backClick() {
  VD_DCHECK_ON_MAIN_THREAD();
  // While isAllow_ is false, this back skips the save once; any later back saves.
  if (isAllow_) recorder_.saveToLearningRecord(currentRun());
  isAllow_ = true;
  if (auto* nav = navigationController()) nav->popViewController(true);
}

// ---------------------------------------------------------------------------------------------------
// Tools

void ExammingViewController::runVisiblePageScript(int jsType) {
  if (strip_) strip_->runVisiblePageScript(jsType);
}

void ExammingViewController::showFavourite(const std::shared_ptr<Questions>& test, bool fav) {
  strip_->showFavourite(test, fav);
}

void ExammingViewController::favClick() {
  VD_DCHECK_ON_MAIN_THREAD();
  AppShell* app = context_->shell();
  // The order of the checks matters: with no set there is nothing to do; when offline, only the
  // offline message is shown; otherwise the question at the current index is toggled for the
  // subject's product.
  if (!testPager_ || testCount() == 0) return;
  if (!app || !app->isReachable()) {
    FailurePresenter::offline(*context_);
    return;
  }
  favourite_->favClick(tests()[static_cast<std::size_t>(currentIndex())],
                       context_->subject().product.value);
}

void ExammingViewController::againTest() {
  VD_DCHECK_ON_MAIN_THREAD();
  // From reading mode the redo uses redoMode_; otherwise it uses the mode the screen opened in,
  // and every answer is cleared.
  changeExamMode(originalMode_ == AnsweringMode::Reading ? redoMode_ : originalMode_, true);
}

void ExammingViewController::analysisClick() {
  VD_DCHECK_ON_MAIN_THREAD();
  isShowExplain_ = !isShowExplain_;
  // The flag flips on every tap, and the strip shows or hides the explanation to match.
  if (strip_) strip_->displayExplain(isShowExplain_);
}

void ExammingViewController::openMyNote() {
  VD_DCHECK_ON_MAIN_THREAD();
  if (testCount() == 0) return;
  move_->setIsTouch(true);
  const auto test = tests()[static_cast<std::size_t>(currentIndex())];
  // The question's AllTestID is put in the session under "ALLTESTID" before the note opens; with
  // no session, no entry is set.
  if (Session* session = context_->session()) session->setEntry("ALLTESTID", core::Value(test->AllTestID));
  notes_->openMyNote(std::make_shared<MyNote>(context_->services(), context_->sessionEntryReader()));
}

void ExammingViewController::pushScreen(const std::shared_ptr<ui::ViewController>& screen) {
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void ExammingViewController::errorFeedback() {
  VD_DCHECK_ON_MAIN_THREAD();
  if (testCount() == 0) return;
  move_->setIsTouch(true);
  auto screen = context_->factory().instantiateViewControllerWithIdentifier("errorFeedback");
  if (!screen) return;
  // A screen that does not implement ErrorFeedbackScreen is still pushed, without the question.
  if (auto* feedback = dynamic_cast<ErrorFeedbackScreen*>(screen.get()))
    feedback->setCurrentTest(tests()[static_cast<std::size_t>(currentIndex())]);
  pushScreen(screen);
}

void ExammingViewController::settingClick() {
  VD_DCHECK_ON_MAIN_THREAD();
  // The panel is closed first, so it is not left open on return.
  if (!isMoreViewHidden_) hiddenMoreView();
  VDAppStatistics::logEvent("Setting");
  move_->setIsTouch(true);
  auto screen = context_->factory().instantiateViewControllerWithIdentifier("softSetting");
  if (!screen) return;
  if (auto* settings = dynamic_cast<AnsweringSettingsScreen*>(screen.get())) {
    // The settings screen gets the delegate as a weak pointer, so it does not keep this screen
    // alive.
    settings->setDelegate(weakAs<AnsweringSettingsDelegate>());
    settings->setIsTest(true);
  }
  pushScreen(screen);
}

void ExammingViewController::cardClick() {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!isMoreViewHidden_) hiddenMoreView();
  auto screen =
      context_->factory().instantiateViewControllerWithIdentifier(QuestionCardViewController::kIdentifier);
  auto card = std::dynamic_pointer_cast<QuestionCardViewController>(screen);
  if (!card) return;
  // The card gets a shared pointer to this screen, cast from shared_from_this.
  card->setExamVC(std::static_pointer_cast<ExammingViewController>(shared_from_this()));
  presentViewController(card, true);
}

void ExammingViewController::enableScreenLight(bool enable) {
  // Without a current application this does nothing.
  if (ui::Application* app = ui::Application::current()) app->setIdleTimerDisabled(enable);
}

void ExammingViewController::presentImageBrowser(std::shared_ptr<ui::ViewController> browser) {
  presentViewController(std::move(browser), true);
}

// ---------------------------------------------------------------------------------------------------
// The group-instructions banner

const std::vector<std::string>& ExammingViewController::style_ExplainArr() const {
  // An empty list while no banner has been made.
  static const std::vector<std::string> kNone;
  return banner_ ? banner_->style_ExplainArr() : kNone;
}

ProgressHUD* ExammingViewController::styleHud() const { return banner_ ? banner_->styleHud() : nullptr; }

void ExammingViewController::showStyle_Explain(int index) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Pages that finish loading after the user left the screen show nothing over the next one.
  const ui::AppearanceState shown = appearanceState();
  // The banner shows the group instructions of the question at the index, taken from the whole
  // set.
  if (shown == ui::AppearanceState::Disappeared || shown == ui::AppearanceState::Disappearing) return;
  banner_->showStyle_Explain(tests(), index);
}

void ExammingViewController::hideStyleHud() {
  if (banner_) banner_->hideStyleHud();
}
