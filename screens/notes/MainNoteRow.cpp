/*
 * Builds the view tree of one note row and measures its height without building it. make() stacks
 * a grey panel (a thin line image, then the wrapped note text), a 30-point bar holding the date
 * badge and the option button 5 points below it, and a hidden dark panel of edit and delete
 * buttons over the bar's right end. The row keeps raw pointers to these parts, all placed under
 * its shared contentView. height() repeats make()'s vertical arithmetic, so the two must change
 * together.
 */
#include "screens/notes/MainNoteRow.h"

#include <string>

#include "ui/Image.h"

namespace {

constexpr double kNoteX = 10;
// 320 - 2 * 10 = 300 points of panel; the note text wraps at 300 - 20 = 280.
constexpr double kNoteWidth = MainNoteRow::kWidth - 2 * kNoteX;
const ui::Color kNoteGray = ui::Color::rgb255(226, 226, 226);

// An unwired button whose image is scaled to the frame's size.
std::shared_ptr<ui::Button> imageButton(const char* image, ui::Rect frame) {
  auto button = std::make_shared<ui::Button>(frame);
  button->setImage(ui::Image::create(image, frame.size));
  return button;
}

std::shared_ptr<ui::Label> badgeLabel(ui::Rect frame, double fontSize) {
  auto label = std::make_shared<ui::Label>(frame);
  label->setFont(ui::Font::system(fontSize));
  label->setTextColor(ui::Color::darkGray());
  return label;
}

// The badge shows how long ago (before `now`) the note was written, or else its month and day.
void showTime(const Note& note, core::Date now, MainNoteRow& row) {
  // A relative time hides the month-day view and leaves row.monthDay unset (nullopt from a fresh
  // row); otherwise both labels show the month and day, or stay empty when monthDay() finds none.
  if (std::optional<std::string> relative = NoteLayout::relativeTime(note.noteTime, now)) {
    row.timeView->setHidden(true);
    row.todayLabel->setHidden(false);
    row.todayLabel->setText(*relative);
    return;
  }
  row.todayLabel->setHidden(true);
  row.timeView->setHidden(false);
  row.monthDay = NoteLayout::monthDay(note.noteTime);
  row.monthLabel->setText(row.monthDay ? std::to_string(row.monthDay->month) + "月" : "");
  row.dayLabel->setText(row.monthDay ? std::to_string(row.monthDay->day) : "");
}

}  // namespace

MainNoteRow MainNoteRow::make(const Note& note, int index, core::Date now) {
  MainNoteRow row;
  // Made with zero height: its real height depends on the wrapped text, so the frame is set again
  // once the label is sized.
  auto testView = std::make_shared<ui::View>(ui::Rect(kNoteX, 0, kNoteWidth, 0));
  testView->setBackgroundColor(kNoteGray);
  auto xianBtn = std::make_shared<ui::Button>(ui::Rect(0, 0, kNoteWidth, 5));
  xianBtn->setTag(kLineTag);
  xianBtn->setImage(ui::Image::create(kLineImage, xianBtn->frame().size));
  xianBtn->setUserInteractionEnabled(false);
  testView->addSubview(xianBtn);
  // The text starts 10 below the 5-point line, at y 15, the value height() starts from.
  auto noteLabel = std::make_shared<ui::Label>(ui::Rect(10, xianBtn->frame().maxY() + 10, 0, 0));
  NoteLayout::setLabel(*noteLabel, note.noteStr, 14, NoteLayout::kTextFont, ui::Color::black(),
                       kNoteWidth - 20);
  noteLabel->setTag(kNoteLabelTag);
  noteLabel->setUserInteractionEnabled(true);
  testView->addSubview(noteLabel);
  testView->setFrame({kNoteX, 0, kNoteWidth, noteLabel->frame().maxY() + 20});
  row.noteLabel = noteLabel.get();

  auto showOptionView =
      std::make_shared<ui::View>(ui::Rect(kNoteX, testView->frame().maxY() + 5, kNoteWidth, 30));
  showOptionView->setTag(kShowOptionViewTag);
  auto badge = std::make_shared<ui::View>(ui::Rect(0, 0, 200, 30));
  badge->setUserInteractionEnabled(false);
  auto todayLabel = badgeLabel(ui::Rect(0, 0, 200, 30), 13);
  badge->addSubview(todayLabel);
  auto timeView = std::make_shared<ui::View>(ui::Rect(0, 0, 80, 30));
  auto monthLabel = badgeLabel(ui::Rect(0, 0, 40, 30), 13);
  auto dayLabel = badgeLabel(ui::Rect(40, 0, 40, 30), 20);
  timeView->addSubview(monthLabel);
  timeView->addSubview(dayLabel);
  badge->addSubview(timeView);
  showOptionView->addSubview(badge);
  auto showOptionButton = imageButton(kShowOptionImage, ui::Rect(kNoteWidth - 30, 0, 30, 30));
  showOptionView->addSubview(showOptionButton);
  row.showOptionView = showOptionView.get();
  row.showOptionButton = showOptionButton.get();
  row.todayLabel = todayLabel.get();
  row.timeView = timeView.get();
  row.monthLabel = monthLabel.get();
  row.dayLabel = dayLabel.get();
  showTime(note, now, row);

  // x is 10 + 300 - 30 - 120 = 160 and the width 118, so the panel spans x 160 to 278, ending 2
  // points left of the option button at x 280 and covering the badge's right end; added after the
  // bar, it draws above it.
  auto optionsView = std::make_shared<ui::View>(
      ui::Rect(kNoteX + kNoteWidth - 30 - 120, showOptionView->frame().minY(), 118, 30));
  optionsView->setTag(kOptionsTag);
  optionsView->setBackgroundColor(kDarkGray);
  optionsView->setHidden(true);
  auto edit = imageButton(kEditImage, ui::Rect(0, 0, 59, 30));
  auto remove = imageButton(kDeleteImage, ui::Rect(59, 0, 59, 30));
  optionsView->addSubview(edit);
  optionsView->addSubview(remove);
  row.optionsView = optionsView.get();
  row.editButton = edit.get();
  row.deleteButton = remove.get();

  // The bar's bottom plus 5; the cell must also make room for kTop, which the controller's height
  // adds through the content view's minY.
  const double height = showOptionView->frame().maxY() + 5;
  auto noteView = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, height));
  noteView->addSubview(testView);
  noteView->addSubview(showOptionView);
  noteView->addSubview(optionsView);
  row.contentView = std::make_shared<ui::View>(ui::Rect(0, kTop, kWidth, height));
  row.contentView->addSubview(noteView);
  // Applied only after every tagged part exists, since setTag() dereferences each pointer.
  row.setTag(index);
  return row;
}

double MainNoteRow::height(const Note& note) {
  // As make() lays the row out: the text from y 15, 20 below it, the 5-point gap, the option bar of 30
  // and 5 below that.
  auto label = std::make_shared<ui::Label>(ui::Rect(10, 15, 0, 0));
  NoteLayout::setLabel(*label, note.noteStr, 14, NoteLayout::kTextFont, ui::Color::black(), kNoteWidth - 20);
  return label->frame().maxY() + 20 + 5 + 30 + 5;
}

// Every pointer must be set, as make() does; the controller calls this again to renumber built
// rows after notes are inserted or removed.
void MainNoteRow::setTag(int tag) {
  contentView->setTag(tag);
  showOptionButton->setTag(tag);
  editButton->setTag(tag);
  deleteButton->setTag(tag);
  noteLabel->setTag(tag);
}
