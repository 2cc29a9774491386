#pragma once
// MainNoteRow: the views of one row of the user's notes (MainNoteViewController). A grey panel holds the
// note's text (tag kNoteLabelTag) under a thin line (kLineTag); below it the date badge (a relative time
// such as "刚刚", or the month and day) and the option button (kShowOptionViewTag holds both), which opens
// the panel of the edit and delete buttons (kOptionsTag). The row's content view, its option button, the
// two buttons and the note's text carry the row's index as their tag.

#include <memory>
#include <optional>

#include "model/Note.h"
#include "platform/core/Date.h"
#include "screens/notes/NoteLayout.h"
#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Label.h"
#include "ui/View.h"

struct MainNoteRow {
  static constexpr const char* kShowOptionImage = "ic_showOption_Btn.png";
  static constexpr const char* kEditImage = "ic_note_add.png";
  static constexpr const char* kDeleteImage = "ic_note_delete.png";
  static constexpr const char* kLineImage = "ic_noteBtn_bg.png";
  static constexpr int kOptionsTag = 100;
  static constexpr int kNoteLabelTag = 101;
  static constexpr int kShowOptionViewTag = 108;
  static constexpr int kLineTag = 110;
  static constexpr double kWidth = 320;
  static constexpr double kTop = 5;  // a row's content view sits this far below its cell's top
  static inline const ui::Color kDarkGray = ui::Color::rgb255(67, 67, 67);

  std::shared_ptr<ui::View> contentView;
  ui::Label* noteLabel = nullptr;
  ui::View* showOptionView = nullptr;
  ui::Button* showOptionButton = nullptr;
  ui::View* optionsView = nullptr;
  ui::Button* editButton = nullptr;
  ui::Button* deleteButton = nullptr;
  ui::Label* todayLabel = nullptr;
  ui::View* timeView = nullptr;
  ui::Label* monthLabel = nullptr;
  ui::Label* dayLabel = nullptr;
  // The month and day the badge shows; nullopt when it shows a relative time (or none).
  std::optional<NoteLayout::MonthDay> monthDay;

  // The row of `note`, tagged `index`, its options panel closed, its badge counted from `now`. Nothing
  // is wired to its buttons.
  static MainNoteRow make(const Note& note, int index, core::Date now);
  // The height of make()'s content view for `note`, measured without building it.
  static double height(const Note& note);
  // Tags the row's content view, option button, edit and delete buttons and the note's text.
  void setTag(int tag);
};
