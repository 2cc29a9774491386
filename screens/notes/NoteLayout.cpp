/*
 * Stateless helpers for the note screens. One sizes a label to its measured text; the others turn
 * a note's server time into a row's time text, relative when possible.
 */
#include "screens/notes/NoteLayout.h"

#include <algorithm>

#include "app/VDHelper.h"
#include "util/SystemVersion.h"

void NoteLayout::setLabel(ui::Label& label, const std::string& text, double fontSize,
                          const std::string& fontName, const ui::Color& textColor, double width) {
  const ui::Font font = ui::Font::named(fontName, fontSize);
  label.setFont(font);
  label.setNumberOfLines(0);
  label.setBackgroundColor(ui::Color::clear());
  label.setTextColor(textColor);
  // The measurement depends on the system's major version. The label keeps its origin and takes
  // the measured size.
  const ui::Size size = VDHelper::sizeForString(text, width, font, systemMajorVersionNumber());
  label.setFrame(ui::Rect(label.frame().origin, size));
  label.setText(text);
}

std::string NoteLayout::normalizedTime(const std::string& noteTime) {
  std::string time = noteTime;
  // Every '/' becomes '-' before parsing, so both separators read the same.
  std::replace(time.begin(), time.end(), '/', '-');
  return time;
}

std::optional<std::string> NoteLayout::relativeTime(const std::string& noteTime, core::Date now) {
  return VDHelper::intervalSinceNow(normalizedTime(noteTime), now);
}

std::optional<NoteLayout::MonthDay> NoteLayout::monthDay(const std::string& noteTime) {
  const std::optional<core::Date> date = VDHelper::dateFromString(normalizedTime(noteTime));
  if (!date) return std::nullopt;
  const core::Value parts = VDHelper::getTimeProperty(*date);
  return MonthDay{static_cast<int>(parts["month"].toInt()), static_cast<int>(parts["day"].toInt())};
}

std::string NoteLayout::rowTimeText(const std::string& noteTime, core::Date now) {
  // The relative text comes first. A time the relative step rejects falls back to month and day,
  // so month 3 and day 4 give "3月4日". A time that does not parse at all gives "".
  if (std::optional<std::string> relative = relativeTime(noteTime, now)) return *relative;
  if (std::optional<MonthDay> md = monthDay(noteTime)) {
    return std::to_string(md->month) + "月" + std::to_string(md->day) + "日";
  }
  return "";
}
