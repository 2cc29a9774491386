/*
 * Builds the result overlay in loadView, then in viewDidLoad counts the delegate's questions,
 * fills the labels and picture, and writes one chapter result entry. The order matters:
 * viewDidLoad uses the labels and image view that loadView made, and saveRecord stores the
 * resultDic_ that newResultDic has just built. The buttons reach this screen through a weak
 * handle, and browse or exit go on to the delegate, which is also held weakly.
 */
#include "screens/answering/TestResultViewController.h"

#include <cstdio>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/Session.h"
#include "questions/ChapterResultFile.h"
#include "ui/Application.h"
#include "ui/WeakScreen.h"
#include "ui/Window.h"
#include "util/MD5Digest.h"

namespace {

// snprintf writes into a 128-byte buffer, so a longer result is truncated rather than overrunning
// it; each pattern takes exactly one double.
std::string format(const char* pattern, double value) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string countText(const char* label, int count) {
  return std::string(label) + std::to_string(count) + "题";
}

// Each label is 240 wide at x 20 inside the 280-wide box, one 24-point row; the callers space the
// rows 30 apart, from y 110 to 200.
std::shared_ptr<ui::Label> makeLabel(ui::View& parent, double y) {
  auto label = std::make_shared<ui::Label>(ui::Rect{20, y, 240, 24});
  label->setFont(ui::Font::system(16));
  label->setTextColor(ui::Color::white());
  label->setTextAlignment(ui::TextAlignment::Left);
  parent.addSubview(label);
  return label;
}

// Both buttons sit on the row at y 240: at x 20 and x 150 with width 110 they leave 20 points on
// each side of the 280-wide box.
std::shared_ptr<ui::Button> makeButton(ui::View& parent, double x, const char* title) {
  auto button = std::make_shared<ui::Button>(ui::Rect{x, 240, 110, 36});
  button->setTitle(title);
  button->setTitleColor(ui::Color::white());
  button->setBackgroundColor(ui::Color::rgb255(0x2f, 0x80, 0xc8));
  parent.addSubview(button);
  return button;
}

}  // namespace

TestResultViewController::TestResultViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void TestResultViewController::loadView() {
  ui::Rect bounds{0, 0, 320, 480};
  // Without an application the view falls back to a 320 x 480 frame.
  if (ui::Application* app = ui::Application::current()) bounds = app->keyWindow().bounds();
  setView(std::make_shared<ui::View>(bounds));
  view().setBackgroundColor(ui::Color::gray(0, 0.5));

  // Centres the 300-high box vertically: on a 480-high window its y is (480 - 300) / 2 = 90.
  accuracyView_ = std::make_shared<ui::View>(ui::Rect{20, (bounds.size.height - 300) / 2, 280, 300});
  accuracyView_->setBackgroundColor(ui::Color::gray(0, 0.7));
  view().addSubview(accuracyView_);
  imageView_ = std::make_shared<ui::ImageView>(ui::Rect{90, 16, 100, 80});
  accuracyView_->addSubview(imageView_);
  lblYIDACount_ = makeLabel(*accuracyView_, 110);
  lblDADUICount_ = makeLabel(*accuracyView_, 140);
  lblPercent_ = makeLabel(*accuracyView_, 170);
  lblTotalCount_ = makeLabel(*accuracyView_, 200);
  browseButton_ = makeButton(*accuracyView_, 20, kBrowseTitle);
  exitButton_ = makeButton(*accuracyView_, 150, kExitTitle);
  // The closures hold the screen weakly so that its own buttons do not keep it alive; a tap after
  // it is gone does nothing.
  const auto weak = ui::weakScreen(*this);
  browseButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->browseClick();
  });
  exitButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->exitClick();
  });
}

void TestResultViewController::viewDidLoad() {
  int total = 0, answered = 0, right = 0;
  // With no delegate or no pager every count stays 0, so the labels show 0 and the 0 % picture
  // "testnopass".
  if (auto d = delegate_.lock()) {
    if (auto pager = d->testPager()) {
      for (const auto& q : pager->testArray()) {
        ++total;
        if (q->state != AnswerState::NotAnswered) ++answered;
        if (q->state == AnswerState::Right) ++right;
      }
    }
  }
  // Unanswered questions count only in the total. Example: 7 right of 9 answered gives 77.78,
  // shown as "77.78" rounded to "78%", which passes since it is at least 60.
  const double percent = answered > 0 ? static_cast<double>(right) / answered * 100 : 0;
  lblYIDACount_->setText(countText("本次答题数量 : ", answered));
  lblDADUICount_->setText(countText("答对 : ", right));
  lblPercent_->setText(format("正确率 : %.0f%%", percent));
  lblTotalCount_->setText(countText("总题数 : ", total));
  imageView_->setImage(ui::Image::create(percent >= kPassPercent ? "testpass" : "testnopass"));
  newResultDic(answered, right, percent);
  saveRecord();
}

void TestResultViewController::newResultDic(int yidaResult, int daduiResult, double percent) {
  core::Value session;
  if (Session* running = context_->session()) session = running->userSession();
  const std::optional<SessionUser> loggedIn = context_->user();
  // The user name is stored only as its MD5 digest; a digest that fails leaves an empty string.
  const std::string user = stringFromMD5(loggedIn ? loggedIn->userName : std::string()).value_or("");
  resultDic_ = ChapterResultFile::entry(chapterID_, user, session["appInfo"]["EName"].toString(), yidaResult,
                                        daduiResult, percent);
}

void TestResultViewController::saveRecord() {
  // The file path depends on isChapterTest_, so the opener must set it before the view loads.
  ChapterResultFile(ChapterResultFile::pathFor(AppPaths::recordSavePath(), isChapterTest_)).store(resultDic_);
}

void TestResultViewController::browseClick() {
  // Outside exam mode browsing the answers is not offered, so the button acts as exit.
  if (currentMode_ != AnsweringMode::Exam) {
    exitClick();
    return;
  }
  if (auto d = delegate_.lock()) d->resultBrowseClick();
}

void TestResultViewController::exitClick() {
  if (auto d = delegate_.lock()) d->resultViewExitClick();
}
