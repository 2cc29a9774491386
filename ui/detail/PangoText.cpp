#include "ui/detail/PangoText.h"

#include <pango/pangocairo.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/NoDestructor.h"
#include "ui/TextMeasurer.h"

namespace ui::detail {

namespace {
// The family list and weight and style for a face name such as "Helvetica-BoldOblique".
void applyFace(PangoFontDescription* desc, const std::string& name, bool bold) {
  std::string family = name;
  std::string face;
  if (auto dash = name.find('-'); dash != std::string::npos) {
    family = name.substr(0, dash);
    face = name.substr(dash + 1);
  }
  const bool latinStandIn = family.empty() || family == "Helvetica" || family == "HelveticaNeue" ||
                            family == "Helvetica Neue" || family == "Arial" || family == "ArialMT";
  const std::string families =
      (latinStandIn ? std::string(kLatinFamily) : family + "," + kLatinFamily) + "," + kCJKFamily;
  pango_font_description_set_family(desc, families.c_str());
  const bool faceBold = face.find("Bold") != std::string::npos;
  pango_font_description_set_weight(desc, bold || faceBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  if (face.find("Oblique") != std::string::npos || face.find("Italic") != std::string::npos)
    pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
}
}  // namespace

PangoFontDescription* fontDescription(const Font& font) {
  PangoFontDescription* desc = pango_font_description_new();
  applyFace(desc, font.name, font.bold);
  pango_font_description_set_absolute_size(desc, (font.size > 0 ? font.size : 17) * PANGO_SCALE);
  return desc;
}

namespace {

PangoContext* newContext(PangoFontMap* map) {
  PangoContext* context = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 72);
  pango_context_set_round_glyph_positions(context, FALSE);
  return context;
}

PangoLayout* layoutIn(PangoContext* context, std::string_view text, const Font& font, double width,
                      LineBreakMode mode) {
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* desc = fontDescription(font);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  if (width > 0 && width < kUnlimitedTextExtent / 2) {
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout,
                          mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  }
  return layout;
}

// The font map a worker makes ready for the thread that started it (startPreparingFonts).
struct PreparedFonts {
  std::mutex mutex;  // guards the members below
  std::condition_variable ready;
  bool started = false;
  bool done = false;  // the worker has let go of `map`
  std::thread::id taker;
  pid_t process = 0;            // the process whose worker makes them (a forked child has no such worker)
  PangoFontMap* map = nullptr;  // a reference of its own until the taker takes it
};

PreparedFonts& preparedFonts() {
  static rl::NoDestructor<PreparedFonts> prepared;  // lives until the process ends
  return *prepared;
}

// The prepared map when this thread is the one it is for and has not taken it yet; nullptr otherwise.
// It waits for the worker to finish with the map: what is left of reading the fonts, which this thread's
// first text would otherwise do itself.
PangoFontMap* takePreparedFonts() {
  PreparedFonts& prepared = preparedFonts();
  std::unique_lock lock(prepared.mutex);
  if (!prepared.started || prepared.taker != std::this_thread::get_id() || prepared.process != ::getpid())
    return nullptr;
  prepared.ready.wait(lock, [&] { return prepared.done; });
  return std::exchange(prepared.map, nullptr);
}

}  // namespace

void startPreparingFonts() {
  PreparedFonts& prepared = preparedFonts();
  {
    std::lock_guard lock(prepared.mutex);
    if (prepared.started) return;
    prepared.started = true;
    prepared.taker = std::this_thread::get_id();
    prepared.process = ::getpid();
  }
  rl::DispatchQueue::global().async([&prepared] {
    // A map of its own: Pango's maps are not shared between threads while in use. Laying text out finds
    // the faces (waiting for fontconfig's reading of the configuration, which the new map starts) and
    // loads them; the same faces serve every size.
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = newContext(map);
    for (bool bold : {false, true}) {
      PangoLayout* layout =
          layoutIn(context, "Ag国", bold ? Font::boldSystem(17) : Font::system(17), 0, LineBreakMode::Clip);
      PangoRectangle logical;
      pango_layout_get_extents(layout, nullptr, &logical);
      g_object_unref(layout);
    }
    g_object_unref(context);
    {
      std::lock_guard lock(prepared.mutex);
      prepared.map = map;
      prepared.done = true;
    }
    prepared.ready.notify_all();
  });
}

void finishPreparingFonts() {
  PreparedFonts& prepared = preparedFonts();
  std::unique_lock lock(prepared.mutex);
  if (!prepared.started || prepared.process != ::getpid()) return;
  prepared.ready.wait(lock, [&] { return prepared.done; });
}

PangoContext* pangoContext() {
  struct Holder {
    PangoContext* context = nullptr;
    ~Holder() {
      if (context) g_object_unref(context);
    }
  };
  thread_local Holder holder;
  if (!holder.context) {
    if (PangoFontMap* prepared = takePreparedFonts()) {
      // This thread's default from now on: GTK's widgets take their fonts from it too.
      pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(prepared));
      g_object_unref(prepared);
    }
    holder.context = newContext(pango_cairo_font_map_get_default());
  }
  return holder.context;
}

PangoLayout* makeLayout(std::string_view text, const Font& font, double width, LineBreakMode mode) {
  return layoutIn(pangoContext(), text, font, width, mode);
}

}  // namespace ui::detail
