/*
 * Lays out and measures the question rows of the review lists. The constructor makes both labels
 * of a subtitle cell wrap freely in the rows' font, and fill sets the title and the answer line,
 * then lays out at once. layoutSubviews measures both texts within the content width less 10
 * points a side and stacks them, centred as a pair. rowHeight and wholeWidthHeight give the table
 * a height from the same texts, measured with different widths and helpers.
 */
#include "screens/common/QuestionRowCell.h"

#include <algorithm>

#include "app/VDHelper.h"
#include "ui/TextMeasurer.h"

namespace {

// The height of a text in the rows' font within `width`, at most `limit` (0 for no text).
double textHeight(const std::string& text, double width, double limit) {
  // An empty text measures 0 without calling the measurer, so an empty title adds no height.
  if (text.empty()) return 0;
  return ui::sizeWithFont(text, ui::Font::system(QuestionRowCell::kFontSize), {width, limit}).height;
}

}  // namespace

QuestionRowCell::QuestionRowCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, reuseIdentifier) {
  for (ui::Label* label : {textLabel(), detailTextLabel()}) {
    label->setNumberOfLines(0);
    label->setFont(ui::Font::system(kFontSize));
  }
  textLabel()->setTextColor(ui::Color::black());
  detailTextLabel()->setTextColor(ui::Color::rgb255(5, 105, 5));
}

double QuestionRowCell::rowHeight(const ui::TableView& table, const QuestionListRow& row) {
  // A 320-point table measures its texts within 300 points, or 260 while editing; the extra 10
  // points are padding beyond both heights.
  const double width = table.bounds().width() - (table.isEditing() ? 60 : 20);
  return VDHelper::sizeForString(row.Title, width, kFontSize).height +
         VDHelper::sizeForString(answerLine(row), width, kFontSize).height + 10;
}

double QuestionRowCell::wholeWidthHeight(const ui::TableView& table, const QuestionListRow& row, double padding) {
  const double width = table.bounds().width();
  // Measured over the full table width rather than the 10-point inset layoutSubviews uses, so this
  // height is at most what the laid-out labels need; 1000 caps each part.
  return textHeight(row.Title, width, 1000) + textHeight(answerLine(row), width, 1000) + padding;
}

std::shared_ptr<QuestionRowCell> QuestionRowCell::dequeue(ui::TableView& table,
                                                          const std::string& identifier) {
  auto cell = std::dynamic_pointer_cast<QuestionRowCell>(table.dequeueReusableCellWithIdentifier(identifier));
  // A pooled cell of another class is not reused; a new one is made instead.
  return cell ? cell : std::make_shared<QuestionRowCell>(identifier);
}

std::string QuestionRowCell::answerLine(const QuestionListRow& row) { return kAnswerPrefix + row.AnswerText; }

void QuestionRowCell::fill(const QuestionListRow& row) {
  textLabel()->setText(row.Title);
  detailTextLabel()->setText(answerLine(row));
  // Laid out right away, so the frames follow the new texts without waiting for the next layout
  // pass.
  layoutSubviews();
}

void QuestionRowCell::layoutSubviews() {
  // The base layout runs first; the label frames it set are then overwritten.
  ui::TableViewCell::layoutSubviews();
  const ui::Rect content = contentView().bounds();
  const double x = 10;
  const double width = std::max(0.0, content.width() - 2 * x);
  const double titleHeight = textHeight(textLabel()->text(), width, 100000);
  const double answerHeight = textHeight(detailTextLabel()->text(), width, 100000);
  // Centres the pair: a 100-point content with 30- and 20-point texts starts at 25; when the texts
  // are taller than the content, top stays 0 and the answer runs past the bottom.
  const double top = std::max(0.0, (content.height() - titleHeight - answerHeight) / 2);
  textLabel()->setFrame({x, top, width, titleHeight});
  detailTextLabel()->setFrame({x, top + titleHeight, width, answerHeight});
}
