#pragma once
// ui::gtk::WindowStartUp: what main() does once, before any thread starts, in a process that may open the
// window. Neither step keeps anything: they tune the C library's heap and write the environment the
// window's libraries and its web process read, both of which are the process's own.
//
//   tuneHeap()          first thing in main(), a window or not: glibc fixes the number of arenas once the
//                       ninth thread has allocated
//   writeEnvironment()  before the first thread starts: the C library's setenv() may move the environment
//                       under a thread reading it (the font worker's Pango and fontconfig do), so nothing
//                       is added to it once threads run. The presenter writes it again as it is made
//                       (nothing changes then), for a process that skipped this step.

namespace ui::gtk {

class WindowStartUp {
 public:
  // The heap of a process that opens the window: its threads (the GL rasteriser's, GLib's, WebKit's, the
  // workers) share two arenas rather than take one each, up to eight a processor, and keep the pages of
  // each. Blocks up to kHeapMapThreshold come from the heap, whose top is handed back past
  // kHeapTrimThreshold free (and all of it at rest: the presenter trims a second after the last frame).
  static constexpr int kHeapMapThreshold = 8 << 20;
  static constexpr int kHeapTrimThreshold = 32 << 20;
  static void tuneHeap();

  // What the window's libraries and the web process read from the environment (the web process's
  // sandbox under root, its painter and heap, the renderer without a graphics processor, the shader
  // cache's folder). A value the user set stands.
  static void writeEnvironment();

  // The GL driver keeps the shaders it compiled in the application's cache folder, not in its default
  // one under the home folder: before GTK starts GL, as it opens the display (GtkPresenter::canOpenWindow
  // does it too). A folder the user named stands; one written here for an earlier window follows the
  // folders of the next.
  static void keepShaderCacheInOwnFolder();
};

}  // namespace ui::gtk
