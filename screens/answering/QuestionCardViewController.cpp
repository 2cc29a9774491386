/*
 * Builds the answer card's views, splits the host's question set once into all, wrong and
 * not-answered lists grouped by style, and serves them to its table. viewDidLoad fills three
 * Groups; the segmented controls only repoint dictDataSource_ and arrSection_ at one of them and
 * reload, so every table method reads the current filter through those two. Each group is one
 * section whose rows hold up to kLinesPerRow lines of buttons, and every button maps back to
 * allQuestions_ through its place in the whole set.
 */
#include "screens/answering/QuestionCardViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/runloop/ThreadChecker.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"
#include "ui/TextMeasurer.h"
#include "ui/WeakScreen.h"

namespace {

constexpr double kTopBarHeight = 44;
constexpr double kSegmentTop = 56;
// The table starts here in exam mode; outside it viewDidLoad moves it down by kHintHeight, below
// the hint.
constexpr double kTableTop = 100;
constexpr double kHintHeight = 27;
constexpr const char* kCellIdentifier = "questionCardRow";

}  // namespace

// With no host the card counts as outside exam mode.
bool QuestionCardViewController::examMode() const {
  auto exam = examVC();
  return exam && exam->currentMode() == AnsweringMode::Exam;
}

void QuestionCardViewController::loadView() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  const ui::Rect bounds = root->bounds();

  auto topBar = std::make_shared<ui::View>(ui::Rect(0, 0, bounds.width(), kTopBarHeight));
  topBar->setBackgroundColor(ui::Color::black());
  auto title = std::make_shared<ui::Label>(ui::Rect(80, 0, bounds.width() - 160, kTopBarHeight));
  title->setText("答题卡");
  title->setTextAlignment(ui::TextAlignment::Center);
  title->setTextColor(ui::Color::white());
  topBar->addSubview(title);
  auto back = std::make_shared<ui::Button>(ui::Rect(5, 5, 60, 34));
  back->setTitle("返回");
  back->setTitleColor(ui::Color::white());
  // Every control handler holds the screen weakly and does nothing once it has gone, so the
  // controls never keep the card alive.
  const auto weak = ui::weakScreen(*this);
  back->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->backClick();
  });
  topBar->addSubview(back);
  root->addSubview(topBar);

  // Both controls share one frame; viewDidLoad shows only the one for the current mode.
  const ui::Rect segmentFrame(10, kSegmentTop, bounds.width() - 20, ui::SegmentedControl::kHeight);
  trainSegmented_ = std::make_shared<ui::SegmentedControl>(
      std::vector<std::string>{kAll, kWrong, kNotDone}, segmentFrame);
  testSegmented_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{kAll, kNotDone}, segmentFrame);
  trainSegmented_->addTarget(ui::ControlEvent::ValueChanged, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->segSwitch();
  });
  testSegmented_->addTarget(ui::ControlEvent::ValueChanged, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->segSwitch2();
  });
  root->addSubview(trainSegmented_);
  root->addSubview(testSegmented_);

  hintView_ = std::make_shared<ui::View>(ui::Rect(0, kTableTop - 5, bounds.width(), kHintHeight));
  auto hint = std::make_shared<ui::Label>(ui::Rect(10, 0, bounds.width() - 20, kHintHeight));
  hint->setFont(ui::Font::system(12));
  hint->setText("绿色：答对　红色：答错　白色：未答");
  hintView_->addSubview(hint);
  root->addSubview(hintView_);

  contentTableVC_ = std::make_shared<ui::TableView>(
      ui::Rect(0, kTableTop, bounds.width(), bounds.height() - kTableTop));
  contentTableVC_->setDataSource(weakAs<ui::TableViewDataSource>());
  contentTableVC_->setDelegate(weakAs<ui::TableViewDelegate>());
  root->addSubview(contentTableVC_);
  setView(root);
}

void QuestionCardViewController::viewDidLoad() {
  VD_DCHECK_ON_MAIN_THREAD();
  // Starts from empty lists, so with no host or no pager every filter has no groups and every
  // count is 0.
  allQuestions_.clear();
  wrongQuestions_.clear();
  notDoneQuestions_.clear();
  dictAllTest_ = {};
  dictWrongTest_ = {};
  dictNotTest_ = {};
  if (auto exam = examVC(); exam && exam->testPager()) {
    allQuestions_ = exam->testPager()->testArray();
    std::unordered_map<std::string, std::size_t> allIndex, wrongIndex, notIndex;
    // One pass: each question goes into the all groups and, by its state, into at most one of the
    // other two; every group stores places in the whole set, not in its filtered list.
    for (std::size_t place = 0; place < allQuestions_.size(); ++place) {
      const auto& test = allQuestions_[place];
      configQuestion(*test, place, dictAllTest_, allIndex);
      if (test->state == AnswerState::Wrong) {
        wrongQuestions_.push_back(test);
        configQuestion(*test, place, dictWrongTest_, wrongIndex);
      }
      if (test->state == AnswerState::NotAnswered) {
        notDoneQuestions_.push_back(test);
        configQuestion(*test, place, dictNotTest_, notIndex);
      }
    }
  }
  arrSection_ = dictAllTest_.styles;
  dictDataSource_ = &dictAllTest_;
  setSegmented(static_cast<int>(allQuestions_.size()), static_cast<int>(wrongQuestions_.size()),
               static_cast<int>(notDoneQuestions_.size()));
  trainSegmented_->setSelectedSegmentIndex(0);
  testSegmented_->setSelectedSegmentIndex(0);
  const bool exam = examMode();
  hintView_->setHidden(exam);
  trainSegmented_->setHidden(exam);
  testSegmented_->setHidden(!exam);
  // Outside exam mode the hint shows, so the table starts at 127 instead of 100 and is 27 points
  // shorter.
  if (!exam) {
    ui::Rect frame = contentTableVC_->frame();
    frame.origin.y = kTableTop + kHintHeight;
    frame.size.height -= kHintHeight;
    contentTableVC_->setFrame(frame);
  }
  contentTableVC_->reloadData();
}

void QuestionCardViewController::configQuestion(const Questions& test, std::size_t place, Groups& groups,
                                                std::unordered_map<std::string, std::size_t>& index) {
  // Worked case: styles A, A, B, A put A in group 0 (new), then group 0 again through the last
  // style, B in group 1 (new), and A in group 0 again through the map; places become {0, 1, 3} and
  // {2}.
  std::size_t group = groups.styles.size();
  if (group > 0 && groups.styles.back() == test.style) {
    group = group - 1;
  } else if (const auto found = index.find(test.style); found != index.end()) {
    group = found->second;
  } else {
    // A new group takes the old count of styles as its index, keeping styles and places the same
    // length.
    index.emplace(test.style, group);
    groups.styles.push_back(test.style);
    groups.places.emplace_back();
  }
  groups.places[group].push_back(place);
}

std::vector<std::string> QuestionCardViewController::getArrSection(const QuestionsArray& tests) {
  Groups groups;
  std::unordered_map<std::string, std::size_t> index;
  // Uses a throwaway Groups and map and keeps only the style order.
  for (std::size_t place = 0; place < tests.size(); ++place) configQuestion(*tests[place], place, groups, index);
  return groups.styles;
}

void QuestionCardViewController::setSegmented(int all, int wrong, int notDone) {
  // Each title is the filter name followed by its count in brackets, for example name(3).
  auto title = [](const char* name, int n) { return std::string(name) + "(" + std::to_string(n) + ")"; };
  testSegmented_->setTitleForSegmentAtIndex(0, title(kAll, all));
  testSegmented_->setTitleForSegmentAtIndex(1, title(kNotDone, notDone));
  trainSegmented_->setTitleForSegmentAtIndex(0, title(kAll, all));
  trainSegmented_->setTitleForSegmentAtIndex(1, title(kWrong, wrong));
  trainSegmented_->setTitleForSegmentAtIndex(2, title(kNotDone, notDone));
}

void QuestionCardViewController::segSwitch() {
  // The order matches the segments made in loadView; any index outside 0 to 2 shows all.
  static const char* const kFilters[] = {kAll, kWrong, kNotDone};
  const int index = trainSegmented_->selectedSegmentIndex();
  showQuestions(index >= 0 && index < 3 ? kFilters[index] : kAll);
}

void QuestionCardViewController::segSwitch2() {
  showQuestions(testSegmented_->selectedSegmentIndex() == 1 ? kNotDone : kAll);
}

void QuestionCardViewController::showQuestions(const std::string& filter) {
  VD_DCHECK_ON_MAIN_THREAD();
  // dictDataSource_ points into this object's own Groups; arrSection_ is copied from it so
  // sections and headers follow the filter.
  if (filter == kWrong) {
    dictDataSource_ = &dictWrongTest_;
  } else if (filter == kNotDone) {
    dictDataSource_ = &dictNotTest_;
  } else {
    dictDataSource_ = &dictAllTest_;
  }
  arrSection_ = dictDataSource_->styles;
  contentTableVC_->reloadData();
}

void QuestionCardViewController::toExamVC(const ui::Button& button) {
  VD_DCHECK_ON_MAIN_THREAD();
  // The title is the place plus 1, as cellForRowAtIndexPath set it, so subtracting 1 gives the
  // place in the set; with no host the card only dismisses.
  const int number = std::atoi(button.currentTitle().c_str());
  if (auto exam = examVC()) exam->skipTestWithIndex(number - 1);
  dismissViewController(true);
}

void QuestionCardViewController::backClick() {
  VD_DCHECK_ON_MAIN_THREAD();
  dismissViewController(true);
}

int QuestionCardViewController::columns(double width) {
  // Width 320: (320 - 10) / 62 = 5 columns; any width under 72 still gives 1.
  return std::max(1, static_cast<int>((width - 10) / kCell));
}

double QuestionCardViewController::rowHeight(int count, int columns) {
  // Count 12 in 5 columns: 11 / 5 = 2 lines past the first, so 2 x 62 + 72 = 196; a count of 0 is
  // taken as 1, giving 72.
  return static_cast<double>((std::max(count, 1) - 1) / columns) * kCell + 72;
}

int QuestionCardViewController::rowsOf(int count, int columns) {
  // Count 250 in 5 columns: 249 / 5 + 1 = 50 lines, and (50 - 1) / 40 + 1 = 2 rows; a count of 0
  // still gives one line and one row.
  const int lines = (std::max(count, 1) - 1) / std::max(columns, 1) + 1;
  return (lines - 1) / kLinesPerRow + 1;
}

double QuestionCardViewController::rowHeight(int count, int columns, int row) {
  const int lines = (std::max(count, 1) - 1) / std::max(columns, 1) + 1;
  const int rows = rowsOf(count, columns);
  if (row < 0 || row >= rows) return 0;
  // Every row but the last holds kLinesPerRow lines and the last holds the rest: for count 250 in
  // 5 columns, row 0 is 40 x 62 = 2480 high and row 1 is 10 x 62 + 10 = 630.
  const int held = row < rows - 1 ? kLinesPerRow : lines - row * kLinesPerRow;
  return held * kCell + (row == rows - 1 ? 10 : 0);
}

std::string QuestionCardViewController::buttonImage(bool examMode, AnswerState state) {
  // In exam mode right and wrong share the blue image; any other state is white in either mode.
  if (state == AnswerState::Right) return examMode ? "testcard_blue_btn" : "testcard_green_btn";
  if (state == AnswerState::Wrong) return examMode ? "testcard_blue_btn" : "testcard_red_btn";
  return "testcard_white_btn";
}

const std::vector<std::size_t>& QuestionCardViewController::sectionPlaces(int section) const {
  // A section outside the current filter's groups reads as empty: one row, 72 high, with no
  // buttons.
  static const std::vector<std::size_t> kNone;
  if (section < 0 || section >= static_cast<int>(dictDataSource_->places.size())) return kNone;
  return dictDataSource_->places[static_cast<std::size_t>(section)];
}

int QuestionCardViewController::numberOfSectionsInTableView(ui::TableView&) {
  return static_cast<int>(arrSection_.size());
}

int QuestionCardViewController::numberOfRowsInSection(ui::TableView& tableView, int section) {
  return rowsOf(static_cast<int>(sectionPlaces(section).size()), columns(tableView.bounds().width()));
}

double QuestionCardViewController::heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  return rowHeight(static_cast<int>(sectionPlaces(indexPath.section).size()), columns(tableView.bounds().width()),
                   indexPath.row);
}

double QuestionCardViewController::heightForHeaderInSection(ui::TableView&, int) { return kHeaderHeight; }

std::shared_ptr<ui::View> QuestionCardViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                             int section) {
  if (section < 0 || section >= static_cast<int>(arrSection_.size())) return nullptr;
  const std::string& style = arrSection_[static_cast<std::size_t>(section)];
  const double width = tableView.bounds().width();
  auto header = std::make_shared<ui::View>(ui::Rect(0, 0, width, kHeaderHeight));
  const ui::Font font = ui::Font::system(14);
  const ui::Size text =
      ui::TextMeasurer::current()->measure(style, font, {width, 30}, ui::LineBreakMode::WordWrap);
  // Example: header 320 wide, text 60 wide: background 90 wide from x 10, label from x 25, line
  // from x 100 and 210 wide; with no room left the line gets width 0.
  const double imageWidth = text.width + 30;
  auto background = std::make_shared<ui::ImageView>(ui::Rect(10, 3, imageWidth, 30));
  background->setImage(ui::Image::create("testcard_text_background")->resizable({18, 15, 18, 15}));
  header->addSubview(background);
  auto label = std::make_shared<ui::Label>(ui::Rect(25, 3, text.width, 30));
  label->setBackgroundColor(ui::Color::clear());
  label->setFont(font);
  label->setText(style);
  header->addSubview(label);
  const double lineX = 10 + imageWidth;
  auto line = std::make_shared<ui::ImageView>(ui::Rect(lineX, 14, std::max(0.0, width - 10 - lineX), 7));
  line->setImage(ui::Image::create("testcard_line")->resizable({0, 0, 0, 10}));
  header->addSubview(line);
  return header;
}

std::shared_ptr<ui::TableViewCell> QuestionCardViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                     ui::IndexPath indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  // A reused row first loses the buttons of its earlier group.
  const auto old = cell->contentView().subviews();
  // Only buttons go; any other subview of the content view is kept.
  for (const auto& view : old)
    if (dynamic_cast<ui::Button*>(view.get())) view->removeFromSuperview();

  auto exam = examVC();
  const bool examModeNow = examMode();
  // Compared by pointer with each button's question to colour the current number black.
  const auto current = exam && exam->testPager() ? exam->testPager()->currentTest() : nullptr;
  const int perLine = columns(tableView.bounds().width());
  const auto& places = sectionPlaces(indexPath.section);
  const auto weak = ui::weakScreen(*this);
  // The lines of the group this row holds.
  const std::size_t first = static_cast<std::size_t>(std::max(indexPath.row, 0)) * kLinesPerRow * perLine;
  const std::size_t end = std::min(places.size(), first + static_cast<std::size_t>(kLinesPerRow) * perLine);
  for (std::size_t k = first; k < end; ++k) {
    const std::size_t place = places[k];
    const auto& test = allQuestions_[place];
    const int column = static_cast<int>((k - first) % perLine);
    const int line = static_cast<int>((k - first) / perLine);
    auto button = std::make_shared<ui::Button>(ui::Rect(column * kCell + 10, line * kCell + 10, kButton, kButton));
    button->setTitle(std::to_string(place + 1));
    button->titleLabel().setFont(ui::Font::system(15));
    button->setTitleColor(test == current ? ui::Color::black() : ui::Color::lightGray());
    button->setBackgroundImage(ui::Image::create(buttonImage(examModeNow, test->state)));
    // The tap reaches toExamVC only when the control is a Button and the card still exists.
    button->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control& control) {
      auto self = weak.lock();
      if (auto* b = dynamic_cast<ui::Button*>(&control); self && b) self->toExamVC(*b);
    });
    cell->contentView().addSubview(button);
  }
  return cell;
}
