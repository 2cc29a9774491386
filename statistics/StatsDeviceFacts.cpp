/*
 * Gathers the machine facts for a statistics upload: current() fills each string from system
 * calls, the environment and the local clock, leaves carrier empty and both identifiers unset, and
 * relies on separate static readers for the locale parsing and the interface scan, so those can be
 * fed fixed input.
 */
#include "statistics/StatsDeviceFacts.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdlib>
#include <ctime>

#include "platform/core/Text.h"
#include "platform/system/Device.h"

namespace {

// The app's phone-sized screen, in pixels.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 480;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The locale name that decides messages: LC_ALL, LC_MESSAGES, then LANG (the first one set).
std::string messagesLocale() {
  // An empty variable counts as unset, so LC_ALL="" falls through to LC_MESSAGES.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string v = env(name);
    if (!v.empty()) return v;
  }
  return "";
}

// "zh_CN.UTF-8@euro" -> "zh_CN"
std::string stripCodeset(const std::string& locale) { return locale.substr(0, locale.find_first_of(".@")); }

}  // namespace

std::string StatsDeviceFacts::countryFromLocale(const std::string& locale) {
  const std::string name = stripCodeset(locale);
  const auto underscore = name.find('_');
  if (underscore == std::string::npos) return "";
  return name.substr(underscore + 1);
}

std::string StatsDeviceFacts::languageFromLocale(const std::string& language, const std::string& locale) {
  // Only the first entry of the colon list counts: "de_DE:en" gives "de_DE", then "de-DE"; an
  // empty LANGUAGE falls back to the locale.
  std::string first = core::split(language, ":").front();
  if (first.empty()) first = locale;
  first = stripCodeset(first);
  if (first.empty() || first == "C" || first == "POSIX") return "en";
  return core::replaceAll(first, "_", "-");
}

std::string StatsDeviceFacts::accessFromInterfaces() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "";
  bool found = false;
  // The loop stops at the first up, non-loopback IPv4 interface, and the list is freed once
  // whether or not one was found.
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    if ((a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP)) continue;
    found = true;
  }
  ::freeifaddrs(list);
  return found ? "WiFi" : "";
}

StatsDeviceFacts StatsDeviceFacts::current() {
  StatsDeviceFacts f;
  f.systemVersion = sys::Device::systemVersion();
  f.model = sys::Device::machine();
  f.macAddress = sys::Device::hardwareAddress().value_or("");
  f.resolution = std::to_string(kScreenHeight) + " x " + std::to_string(kScreenWidth);
  f.access = accessFromInterfaces();
  f.carrier = "";
  const std::string locale = messagesLocale();
  f.country = countryFromLocale(locale);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Integer division truncates toward zero: an offset of +19800 s gives "5", and -12600 s gives
  // "-3".
  f.timezone = std::to_string(local.tm_gmtoff / 3600);
  f.language = languageFromLocale(env("LANGUAGE"), locale);
  return f;
}
