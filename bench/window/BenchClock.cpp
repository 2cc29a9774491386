/*
 * Records when each frame of a GTK window finishes painting, builds a script that tells when
 * WebKit has painted some text, sums the memory of a process and every descendant from /proc, and
 * prints result lines. PaintWatch collects times from the frame clock while the main loop runs,
 * and callers then ask it about paints before or after moments taken with nowUs().
 */
#include "bench/window/BenchClock.h"

#include <dirent.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace winbench {

// Does nothing when the window has no frame clock yet. The handler gets this watch as its data, so
// the watch has to stay alive for as long as the clock paints.
void PaintWatch::attach(GtkWidget* window) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  if (!clock) return;
  g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                     static_cast<PaintWatch*>(self)->paints_.push_back(nowUs());
                   }),
                   this);
  // VD_OPEN_TRACE=1: each frame's start and end beside the page's steps (screens/answering/OpenTrace.h).
  if (std::getenv("VD_OPEN_TRACE")) {
    // These trace handlers carry no data and only print to standard error.
    g_signal_connect(clock, "update", G_CALLBACK(+[](GdkFrameClock*, gpointer) {
                       std::fprintf(stderr, "open: frame start %lld\n", static_cast<long long>(nowUs()));
                     }),
                     nullptr);
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) {
                       std::fprintf(stderr, "open: frame end %lld\n", static_cast<long long>(nowUs()));
                     }),
                     nullptr);
  }
}

// Times are appended as paints end, so they ascend and the first one past `t` is the earliest:
// with paints {100, 250, 400} and t = 250, the result is 400.
std::int64_t PaintWatch::firstPaintAfter(std::int64_t t) const {
  for (std::int64_t p : paints_)
    if (p > t) return p;
  return 0;
}

// Counts paints in (from, to]: with paints {100, 250, 400}, from = 100 and to = 400 give 2.
int PaintWatch::paintsBetween(std::int64_t from, std::int64_t to) const {
  int n = 0;
  for (std::int64_t p : paints_)
    if (p > from && p <= to) ++n;
  return n;
}

// `text` goes inside a single-quoted script string as it is. The first call that finds the text
// starts two nested animation frames; later calls see the flag already defined and only read it,
// so the result turns 1 after the second frame.
std::string paintProbeScript(const std::string& text) {
  return "(function () {"
         "  if (!(document.body && document.body.innerText.indexOf('" +
         text +
         "') >= 0)) return 0;"
         "  if (window.__vdProbe === undefined) {"
         "    window.__vdProbe = 0;"
         "    requestAnimationFrame(function () { requestAnimationFrame(function () { window.__vdProbe = 1; "
         "}); });"
         "  }"
         "  return window.__vdProbe;"
         "})()";
}

namespace {

// Gives an empty string when the file cannot be read, for example when the process has already
// exited.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

Memory memoryOf(int pid) {
  // Parents of every process, from /proc/N/stat (the field after the parenthesised name).
  std::map<int, int> parent;
  std::map<int, std::string> name;
  if (DIR* dir = opendir("/proc")) {
    while (dirent* e = readdir(dir)) {
      const int p = std::atoi(e->d_name);
      if (p <= 0) continue;
      const std::string stat = readFile("/proc/" + std::string(e->d_name) + "/stat");
      const auto open = stat.find('('), close = stat.rfind(')');
      // rfind finds the last ')', because the name itself may contain one. In "123 (bash) S 1
      // ...", close + 4 lands on the parent's id, 1.
      if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
      name[p] = stat.substr(open + 1, close - open - 1);
      parent[p] = std::atoi(stat.c_str() + close + 4);  // ") S PPID"
    }
    closedir(dir);
  }
  Memory m;
  // Depth first from `pid` through the parent links. Each process is reached once, since each has
  // a single parent.
  std::vector<int> todo{pid};
  while (!todo.empty()) {
    const int p = todo.back();
    todo.pop_back();
    ++m.processes;
    // Matches on 15 characters, because the kernel truncates process names to that length.
    if (name[p].starts_with("WebKitWebProces")) ++m.webProcesses;
    std::istringstream rollup(readFile("/proc/" + std::to_string(p) + "/smaps_rollup"));
    // A process's own memory (anonymous), which other programs' sharing of libraries does not move.
    double anonymousMB = 0;
    for (std::string line; std::getline(rollup, line);)
      if (line.starts_with("Anonymous:")) anonymousMB = std::atof(line.c_str() + 10) / 1024.0;
    m.anonymousMB += anonymousMB;
    if (p == pid)
      m.ownAnonymousMB += anonymousMB;
    else if (name[p].starts_with("WebKitWebProces"))
      m.webAnonymousMB += anonymousMB;
    // Clears the end-of-file state and rewinds for a second pass over the same text.
    rollup.clear();
    rollup.seekg(0);
    for (std::string line; std::getline(rollup, line);)
      if (line.starts_with("Pss:")) {
        const double mb = std::atof(line.c_str() + 4) / 1024.0;
        m.pssMB += mb;
        if (p == pid)
          m.ownMB += mb;
        else if (name[p].starts_with("WebKitWebProces"))
          m.webMB += mb;
        else
          m.otherMB += mb;
        if (std::getenv("VD_BENCH_VERBOSE"))
          std::fprintf(stderr, "pss %s %.1f MB (anonymous %.1f MB)\n", name[p].c_str(), mb, anonymousMB);
        if (std::getenv("VD_BENCH_MAPS")) {
          // The largest mappings, by what they add to the figure.
          std::istringstream maps(readFile("/proc/" + std::to_string(p) + "/smaps"));
          std::map<std::string, double> by;
          std::string mapping;
          for (std::string l; std::getline(maps, l);) {
            // A mapping's header starts with its hex address range. Its name starts at the first
            // '/' or '[', and a header with neither is counted as "[anon]".
            if (!l.empty() && std::isxdigit(static_cast<unsigned char>(l[0])) && l.find('-') < 16) {
              const auto slash = l.find_first_of("/[");
              mapping = slash == std::string::npos ? "[anon]" : l.substr(slash);
            } else if (l.starts_with("Pss:")) {
              by[mapping] += std::atof(l.c_str() + 4) / 1024.0;
            }
          }
          std::vector<std::pair<double, std::string>> top;
          for (const auto& [k, v] : by) top.push_back({v, k});
          // Reverse iterators sort in descending order, so the largest eight come first.
          std::sort(top.rbegin(), top.rend());
          for (std::size_t i = 0; i < top.size() && i < 8; ++i)
            std::fprintf(stderr, "    %7.1f MB %s\n", top[i].first, top[i].second.c_str());
        }
      }
    for (const auto& [child, up] : parent)
      if (up == p) todo.push_back(child);
  }
  return m;
}

void report(const std::string& name, double value) {
  std::printf("%s %.3f\n", name.c_str(), value);
  std::fflush(stdout);
}

void reportText(const std::string& name, const std::string& value) {
  std::printf("%s %s\n", name.c_str(), value.c_str());
  std::fflush(stdout);
}

std::string rendererOf(GtkWidget* window) {
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
  // "none" when the window has no renderer, for example before it is realized.
  return renderer ? G_OBJECT_TYPE_NAME(renderer) : "none";
}

}  // namespace winbench
