/*
 * Drives the page jump of the paged lists. show puts up an alert with a text field and hands the
 * typed text to the caller when the jump button is pressed. pageToOpen turns such text into the
 * page to load, or alerts and returns nothing when the jump is refused.
 */
#include "screens/common/PageJumpAlert.h"

#include <memory>
#include <vector>

#include "screens/common/FailurePresenter.h"
#include "screens/common/QuestionListPaging.h"
#include "ui/AlertView.h"
#include "widgets/UIAlertViewBlock.h"

void PageJumpAlert::show(const std::string& title, std::function<void(const std::string& typed)> jumped) {
  auto alert = std::make_shared<UIAlertViewBlock>(title, QuestionListPaging::kJumpMessage, nullptr,
                                                  QuestionListPaging::kCancelButton,
                                                  std::vector<std::string>{QuestionListPaging::kJumpButton});
  alert->setAlertViewStyle(ui::AlertView::Style::PlainTextInput);
  // The completion holds the alert weakly; capturing it strongly would make the alert own itself
  // through its own callback and never be freed.
  std::weak_ptr<ui::AlertPanel> weakAlert = alert->weak_from_this();
  alert->setCompletion([weakAlert, jumped = std::move(jumped)](bool cancelled, int) {
    auto shown = std::static_pointer_cast<ui::AlertView>(weakAlert.lock());
    // Nothing happens on cancel or when the alert is already gone.
    if (cancelled || !shown) return;
    const ui::TextField* field = shown->textFieldAtIndex(0);
    // A missing text field counts as empty text, which jump reads as 0 and so as out of range.
    jumped(field ? field->text() : "");
  });
  alert->show();
}

std::optional<int> PageJumpAlert::pageToOpen(const std::string& typed, int currentPage, int pageCount,
                                             const std::string& samePageMessage) {
  const auto jump = QuestionListPaging::jump(typed, currentPage, pageCount);
  switch (jump.outcome) {
    // Same page and out of range both use the jump title; with 3 pages, typing 5 or 0 shows
    // "请输入1~3之间的数字！".
    case QuestionListPaging::Jump::SamePage:
      FailurePresenter::alert(QuestionListPaging::kSamePageTitle, samePageMessage,
                              QuestionListPaging::kOKButton);
      return std::nullopt;
    case QuestionListPaging::Jump::OutOfRange:
      FailurePresenter::alert(QuestionListPaging::kSamePageTitle, QuestionListPaging::rangeMessage(pageCount),
                              QuestionListPaging::kOKButton);
      return std::nullopt;
    case QuestionListPaging::Jump::OtherPage:
      break;
  }
  // Only OtherPage gets here, so the page lies within 1..pageCount and differs from the current
  // one.
  return jump.page;
}
