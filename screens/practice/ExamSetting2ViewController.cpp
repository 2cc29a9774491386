/*
 * Runs the second exam step: one row per style with a count field, the typed counts, the exam
 * request and the opening of the answering screen. Each keystroke passes
 * shouldChangeCharactersInRange, which stores the new text in counts_ under the row that
 * fieldRows_ ties to that field. cellForRowAtIndexPath reads the counts back from counts_.
 * startExam turns the counts into keywords, sends them with the checked subjects, and examBuilt
 * shows a refusal, a failure text or the questions. The keyboard observers, added at the first
 * appearance and removed in the destructor, scroll the edited row into view.
 */
#include "screens/practice/ExamSetting2ViewController.h"

#include "app/AppContext.h"
#include "model/AnsweringMode.h"
#include "model/FunctionModule.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "screens/common/AnsweringLauncher.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/ScreenLayout.h"
#include "screens/practice/PracticeLaunch.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Notifications.h"
#include "ui/Utf16.h"
#include "ui/WeakScreen.h"

namespace {

// Counts therefore run from 0 to 99.
constexpr std::size_t kMaxCountDigits = 2;

// An empty string passes, so a deletion (an empty replacement) is allowed.
bool allDigits(const std::string& text) {
  return text.find_first_not_of("0123456789") == std::string::npos;
}

// A style row: the style's name on the left, its count field on the right.
class StyleCountCell : public ui::TableViewCell {
 public:
  explicit StyleCountCell(const std::string& reuseIdentifier)
      : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    // The label and the field sit side by side at fixed frames inside the 50-point row.
    label_ = std::make_shared<ui::Label>(ui::Rect{15, 10, 190, 30});
    label_->setTag(ExamSetting2ViewController::kStyleLabelTag);
    field_ = std::make_shared<ui::TextField>(ui::Rect{215, 10, 80, 30});
    field_->setTag(ExamSetting2ViewController::kCountFieldTag);
    field_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field_->setKeyboardType(ui::KeyboardType::NumberPad);
    field_->setPlaceholder("0");
    field_->setReturnKeyType(ui::ReturnKeyType::Done);
    contentView().addSubview(label_);
    contentView().addSubview(field_);
  }
  std::string className() const override { return "StyleCountCell"; }
  ui::Label& label() { return *label_; }
  ui::TextField& field() { return *field_; }

 private:
  std::shared_ptr<ui::Label> label_;
  std::shared_ptr<ui::TextField> field_;
};

}  // namespace

ExamSetting2ViewController::ExamSetting2ViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void ExamSetting2ViewController::setStyleList(core::Value styles) {
  // A non-array becomes an empty list. The counts reset to one empty string per style, so setting
  // the styles clears anything typed.
  styleList_ = styles.isArray() ? std::move(styles) : core::Value::newArray();
  counts_.assign(styleList_.size(), std::string());
}

void ExamSetting2ViewController::loadView() {
  auto [root, table] = ScreenLayout::tableScreen(defaultViewFrame(), ScreenLayout::kBottomBarHeight);
  mytableview_ = table;
  mytableview_->setRowHeight(kRowHeight);
  // A tap on the table ends editing and still reaches the rows.
  auto tap = std::make_shared<ui::TapGestureRecognizer>(
      ui::whileAlive(*this, [](ExamSetting2ViewController& s) { s.view().endEditing(true); }));
  tap->setCancelsTouchesInView(false);
  mytableview_->addGestureRecognizer(tap);
  auto [previous, start] = ScreenLayout::bottomButtons(*root, kPreviousTitle, kStartTitle);
  btnPrevious_ = previous;
  btnPrevious_->addTarget(ui::ControlEvent::TouchUpInside,
                          ui::whileAlive(*this, [](ExamSetting2ViewController& s) { s.previous(); }));
  btnStart_ = start;
  btnStart_->addTarget(ui::ControlEvent::TouchUpInside,
                       ui::whileAlive(*this, [](ExamSetting2ViewController& s) { s.startExam(); }));
  setView(root);
}

void ExamSetting2ViewController::viewDidLoad() {
  setTitle(kTitle);
  mytableview_->setDataSource(weakAs<ui::TableViewDataSource>());
  mytableview_->setDelegate(weakAs<ui::TableViewDelegate>());
  // Keeps one count slot per row, so countAt and the writes in shouldChangeCharactersInRange line
  // up with the rows.
  if (counts_.size() != styleList_.size()) counts_.assign(styleList_.size(), std::string());
  mytableview_->reloadData();
}

ExamSetting2ViewController::~ExamSetting2ViewController() {
  // Removes the keyboard observers that viewWillAppear registered with this screen as their owner.
  core::NotificationCenter::defaultCenter().removeObserver(this);
}

void ExamSetting2ViewController::viewWillAppear(bool animated) {
  PageViewScreen::viewWillAppear(animated);
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  // The flag registers the four observers only once, however often the screen appears. Each
  // observer holds the screen weakly and passes on the keyboard's end-frame height.
  if (!observingKeyboard_) {
    observingKeyboard_ = true;
    auto& center = core::NotificationCenter::defaultCenter();
    for (const char* name : {ui::kKeyboardWillShowNotification, ui::kKeyboardDidShowNotification,
                             ui::kKeyboardWillHideNotification, ui::kKeyboardDidHideNotification}) {
      center.addObserver(
          name,
          [weak = ui::weakScreen(*this)](const core::Notification& n) {
            if (auto self = weak.lock())
              self->keyboardNotice(n.name, n.userInfo[ui::kKeyboardFrameEndUserInfoKey]["height"].toDouble());
          },
          this);
    }
  }
}

void ExamSetting2ViewController::keyboardNotice(const std::string& name, double keyboardHeight) {
  if (name == ui::kKeyboardWillShowNotification) {
    // Keeps the edited row clear of the keyboard: its top goes one row below the table's top.
    ui::NavigationController* nav = navigationController();
    // Nothing moves while another screen is on top or while no field is being edited.
    if (nav && nav->topViewController() != this) return;
    auto field = std::dynamic_pointer_cast<ui::TextField>(firstResponder_.lock());
    if (!field || !field->isEditing()) return;
    const int row = rowOf(*field);
    if (row < 0) return;
    const ui::Rect rect = mytableview_->rectForRowAtIndexPath({0, row});
    // With 50-point rows, row 4's top is at 200, so the offset becomes 150 and row 3 shows at the
    // table's top. Row 0 (top at 0) never scrolls.
    if (rect.origin.y > 0) mytableview_->setContentOffset({0, rect.origin.y - rect.height()}, true);
  } else if (name == ui::kKeyboardDidShowNotification) {
    // The size before the keyboard appeared is saved, then grown by the keyboard's height so the
    // last rows can scroll above it. DidHide restores the saved size after WillHide has scrolled
    // back to the top.
    tableViewContentSize_ = mytableview_->contentSize();
    mytableview_->setContentSize({tableViewContentSize_.width, tableViewContentSize_.height + keyboardHeight});
  } else if (name == ui::kKeyboardWillHideNotification) {
    mytableview_->setContentOffset({0, 0}, true);
  } else if (name == ui::kKeyboardDidHideNotification) {
    mytableview_->setContentSize(tableViewContentSize_);
  }
}

const std::string& ExamSetting2ViewController::countAt(int row) const {
  // Rows out of range, including -1 from rowOf, get a static empty string, so the returned
  // reference stays valid.
  static const std::string none;
  return row >= 0 && row < static_cast<int>(counts_.size()) ? counts_[static_cast<std::size_t>(row)] : none;
}

core::Value ExamSetting2ViewController::keywords() const {
  core::Value out = core::Value::newArray();
  int row = 0;
  for (const core::Value& style : styleList_.array()) {
    const std::string& typed = countAt(row++);
    // Every style gets an entry in list order, with 0 where nothing was typed. Counts "3" and ""
    // for StyleIDs 4 and 7 give {"Key": "4", "Value": 3} and {"Key": "7", "Value": 0}. stoi only
    // sees one or two digits, because counts_ holds nothing else.
    out.push_back(core::Dictionary{{"Key", style["StyleID"].describe()},
                                   {"Value", typed.empty() ? 0 : std::stoi(typed)}});
  }
  return out;
}

void ExamSetting2ViewController::startExam() {
  // Editing ends first so the keyboard goes away; the counts are already stored keystroke by
  // keystroke.
  view().endEditing(true);
  const core::Value entries = keywords();
  bool any = false;
  // Only a count above 0 qualifies, so "0" or "00" in every field still brings the request for
  // counts.
  for (const core::Value& e : entries.array()) any = any || e["Value"].toInt() > 0;
  if (!any) {
    FailurePresenter::alert(core::localized("alertTitle"), kNoCountMessage, "确定");
    return;
  }
  core::Value sbjs = core::Value::newArray();
  // sbjArr_ holds every row of the first step; only the checked rows' ids are sent.
  for (const core::Value& row : sbjArr_.array())
    if (row["isChecked"].toInt() == 1) sbjs.push_back(row["subjectId"]);
  // The builder is kept in a member so it outlives this call. Its reply reaches examBuilt only
  // while the screen still exists.
  examBuilder_ = std::make_shared<ExamTestBuilder>(context_->services());
  examBuilder_->setBank(context_->bankLocation());
  examBuilder_->setKeywords(entries);
  examBuilder_->setSbjs(sbjs);
  const auto weak = ui::weakScreen(*this);
  examBuilder_->generateTests(
      [weak](bool ok, const core::Value& reply, const std::optional<QuestionsArray>& questions,
             const std::string& refusal) {
        if (auto self = weak.lock()) self->examBuilt(ok, reply, questions, refusal);
      });
}

void ExamSetting2ViewController::examBuilt(bool ok, const core::Value& reply,
                                           const std::optional<QuestionsArray>& questions,
                                           const std::string& refusal) {
  // The builder's refusal is checked first, then a failed request, then an empty or absent set.
  // The last two show the same text taken from the reply.
  if (!refusal.empty()) {
    FailurePresenter::alert(kExamTitle, refusal, "确定");
    return;
  }
  if (!ok) {
    // The reply says why (not logged in, no such subject ...); without one the request failed.
    FailurePresenter::alert(kExamTitle, PracticeLaunch::failureText(reply, "requestFaile", "nodataMessage"),
                            "确定");
    return;
  }
  if (!questions || questions->empty()) {
    FailurePresenter::alert(kExamTitle, PracticeLaunch::failureText(reply, "requestFaile", "nodataMessage"),
                            "确定");
    return;
  }
  // The answering screen gets the whole set with no starting question, in exam mode, with the
  // reply as its tests JSON.
  AnsweringLauncher::open(*context_, *this, *questions, nullptr, [&reply](AnsweringScreen& screen) {
    screen.setOriginalMode(AnsweringMode::Exam);
    screen.setChapterName(kExamTitle);
    screen.setTestsJSON(reply);
    screen.setFunctionState(FunctionModule::SimulatedExam);
    screen.setIsAllow(true);
  });
}

void ExamSetting2ViewController::previous() {
  if (ui::NavigationController* nav = navigationController()) nav->popViewController(true);
}

// ---- table ----

int ExamSetting2ViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(styleList_.size());
}

std::shared_ptr<ui::TableViewCell> ExamSetting2ViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<StyleCountCell>(tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = std::make_shared<StyleCountCell>(kCellIdentifier);
    cell->field().setDelegate(weakAs<ui::TextFieldDelegate>());
  }
  // A reused cell's field now belongs to this row.
  fieldRows_[&cell->field()] = indexPath.row;
  cell->label().setText(styleList_[indexPath.row]["Style1"].describe());
  // The field shows the stored count, so a reused cell never keeps another row's number.
  cell->field().setText(countAt(indexPath.row));
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  return cell;
}

// ---- count fields ----

int ExamSetting2ViewController::rowOf(const ui::TextField& field) const {
  // Returns -1 for a field that no cell has been set up with.
  const auto at = fieldRows_.find(&field);
  return at == fieldRows_.end() ? -1 : at->second;
}

bool ExamSetting2ViewController::shouldChangeCharactersInRange(ui::TextField& field, ui::Range16 range,
                                                               const std::string& replacement) {
  // Non-digits are refused outright, so pasting "1a" changes nothing.
  if (!allDigits(replacement)) return false;
  const auto changed = ui::replaceUtf16Range(field.text(), range, replacement);
  // The text the field would hold is computed first. More than two characters, or a range that
  // cannot be applied, refuses the change: with "95" typed, another "1" is refused.
  if (!changed || changed->size() > kMaxCountDigits) return false;
  const int row = rowOf(field);
  // The new text is stored before the field shows it, and returning true lets the field apply it.
  // A field of unknown row still changes but stores nothing.
  if (row >= 0 && row < static_cast<int>(counts_.size())) counts_[static_cast<std::size_t>(row)] = *changed;
  return true;
}

void ExamSetting2ViewController::textFieldDidBeginEditing(ui::TextField& field) {
  // Nothing moves here: an on-screen keyboard's notice moves the row out of its way (keyboardNotice).
  firstResponder_ = field.weak_from_this();
}

bool ExamSetting2ViewController::textFieldShouldReturn(ui::TextField& field) {
  // Done resigns the field, which ends its editing and hides the keyboard.
  field.resignFirstResponder();
  return true;
}
