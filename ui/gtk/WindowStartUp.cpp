#include "ui/gtk/WindowStartUp.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/core/Paths.h"
#include "platform/system/ChildEnvironment.h"

namespace ui::gtk {

namespace {

// The shader cache folder written here for an earlier window ("" until one is).
std::string& shaderCacheSetHere() {
  static std::string folder;
  return folder;
}

// Whether the system has a graphics processor that GL could draw with: a render node of the kernel's DRM
// (Mesa's drivers, NVIDIA's with its DRM module), or NVIDIA's own device. Without one, GL is Mesa's
// software rasteriser (a DRM card alone is a display controller, as a virtual machine's simple frame
// buffer is), and so it is when software GL is asked for (LIBGL_ALWAYS_SOFTWARE).
bool hasGraphicsProcessor() {
  if (const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
      software && *software && std::strcmp(software, "0") != 0 && std::strcmp(software, "false") != 0)
    return false;
  if (::access("/dev/nvidiactl", F_OK) == 0) return true;
  DIR* dri = ::opendir("/dev/dri");
  if (!dri) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dri))
    if (std::strncmp(entry->d_name, "renderD", 7) == 0) found = true;
  ::closedir(dri);
  return found;
}

}  // namespace

void WindowStartUp::tuneHeap() {
  // They allocate little: two arenas, the main thread's among them, serve them all.
  mallopt(M_ARENA_MAX, 2);
  // A frame takes and frees pictures of up to the window's size (the renderer's surface, the views'
  // pictures, the page views' textures). Left to glibc's own thresholds the heap handed its top back
  // between two frames and faulted the pages in again at the next: a chapter open faulted 1,100 to 2,000
  // pages on the main thread. The heap keeps what a frame frees while the window draws, and the trim at
  // rest (a second after the last frame) hands it back.
  mallopt(M_MMAP_THRESHOLD, kHeapMapThreshold);
  mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold);
}

void WindowStartUp::keepShaderCacheInOwnFolder() {
  const char* current = std::getenv("MESA_SHADER_CACHE_DIR");
  if (current && shaderCacheSetHere() != current) return;  // the user's own
  std::string folder = core::Paths::join(core::Paths::caches(), "mesa");
  if (current && folder == current) return;  // as it is: the environment is written only when it changes
  shaderCacheSetHere() = std::move(folder);
  setenv("MESA_SHADER_CACHE_DIR", shaderCacheSetHere().c_str(), 1);
}

void WindowStartUp::writeEnvironment() {
  if (::geteuid() == 0) setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
  // The question pages are text and small pictures: the web process paints them on the processor, and
  // only composites with GL (without a graphics processor not even that, below), instead of keeping a GL
  // painter's textures and caches for each page view (about 45 MB less with the three page views of the
  // answering screen).
  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  // The web process's C library heap (what its painter, GL and font libraries allocate; WebKit's own
  // allocator keeps the rest): two arenas for its threads rather than one each, and blocks of 128 KB and
  // more (the painter's tiles and pictures of a page) mapped on their own and handed back as they are
  // freed, rather than left in the heap once a page has gone: about 10 MB less at rest. The window's
  // process has read its own tunables already; the user's stand. Programs opened for the user (a browser
  // through the desktop's opener) run without them (sys::environmentForOtherPrograms).
  setenv("GLIBC_TUNABLES", sys::kWebProcessHeapTunables, 0);
  // Without a graphics processor GTK's GL renderer runs on Mesa's software GL, which compiles each of its
  // shaders through LLVM (some 50 ms of the first frame) and keeps the compiler's and the shaders' state
  // (about 75 MB) to draw a phone-sized window that GTK's cairo renderer draws on the processor directly.
  // For the same reason the web process does not composite its pages with GL then: it would composite
  // each frame of a page on Mesa's software GL (and keep Mesa's state for it), only to hand the result to
  // a window that draws on the processor. It paints them into images the window draws as they are.
  if (!hasGraphicsProcessor()) {
    setenv("GSK_RENDERER", "cairo", 0);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  }
  keepShaderCacheInOwnFolder();
}

}  // namespace ui::gtk
