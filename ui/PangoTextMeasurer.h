#pragma once
// ui::PangoTextMeasurer: measures text with Pango in the fonts the window draws it with (see
// ui/detail/PangoText.h for the fonts), under the layout rules of ui/TextMeasurer.h. Needs no display:
// the application installs it for its window and for headless runs alike.

#include "ui/TextMeasurer.h"

namespace ui {

class PangoTextMeasurer : public TextMeasurer {
 public:
  // Starts making the fonts ready on a worker (the system's font configuration read, the faces the
  // screens draw with loaded), so that it overlaps what the start does next (opening the display,
  // making the window): the first text measured or drawn on this thread takes them over, and waits only
  // for what the worker has not finished by then (see ui/detail/PangoText.h). Call it first thing, on the
  // main thread; calling it again does nothing more.
  static void startLoadingFonts();
  // Waits until the worker above is done, when this process started it. Call it before the process ends,
  // whatever the path (a return from main, exit()): the text libraries' exit handlers free what the
  // worker may still be reading, and a start can end before its first text has taken the fonts over.
  static void finishLoadingFonts();

  Size measure(std::string_view text, const Font& font, Size constraint, LineBreakMode mode) const override;
  double lineHeight(const Font& font) const override;
};

}  // namespace ui
