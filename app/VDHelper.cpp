/*
 * Collects small application helpers: opening the store page from the bundle's address, calling a
 * named function in question pages' scripts, and measuring text for labels and text views. It also
 * formats and parses local-zone times with one pattern, turns a time into a relative age, switches
 * root screens through the shell, and deletes bank files and update folders. intervalSinceNow
 * reads its time through dateFromString and so shares kTimePattern with stringFromDate.
 */
#include "app/VDHelper.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "app/AppAlerts.h"
#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/AppShell.h"
#include "app/PageScriptTarget.h"
#include "app/URLOpener.h"
#include "bank/QuestionBank.h"
#include "platform/core/Bundle.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TextMeasurer.h"
#include "util/DeviceIdentifier.h"
#include "util/SystemVersion.h"

namespace {

// The functions the script of every question page defines, by page-call type (0 to 5). Each is called
// without arguments; its result is not used.
constexpr std::array<const char*, 6> kQuestionPageFunctions = {
    "userAnalysis",         "userDisAnalysis", "updateAnalysisImage",
    "updateAnalysisImageR", "updateFavImage",  "updateFavImageR"};

// The whole part of a number as its "%f" text without the last 7 characters (the point and six
// decimals).
std::string wholePart(double x) {
  // Measures the text first with a null buffer, then writes it into a string one byte longer,
  // which leaves room for the terminator.
  const int n = std::snprintf(nullptr, 0, "%f", x);
  if (n <= 7) return std::string();
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%f", x);
  // 12.75 prints as "12.750000" (9 characters) and keeps the first 2, giving "12". Digits are cut,
  // not rounded: 59.99 gives "59".
  text.resize(static_cast<std::size_t>(n) - 7);
  return text;
}

// A zone offset as the short zone text: "GMT", "GMT+8", "GMT-3:30".
std::string zoneText(int secondsFromGMT) {
  if (secondsFromGMT == 0) return "GMT";
  const char sign = secondsFromGMT < 0 ? '-' : '+';
  const int total = std::abs(secondsFromGMT) / 60;
  // For -12600 seconds the sign is '-' and the offset is 210 minutes, that is 3 hours with 30 left
  // over, giving "GMT-3:30". 28800 gives "GMT+8" with no minutes.
  std::string text = "GMT" + std::string(1, sign) + std::to_string(total / 60);
  if (total % 60 != 0) {
    char minutes[8];
    std::snprintf(minutes, sizeof minutes, ":%02d", total % 60);
    text += minutes;
  }
  return text;
}

constexpr const char* kTimePattern = "yyyy-MM-dd HH:mm:ss";

}  // namespace

// ---- small helpers ----

std::optional<std::string> VDHelper::macaddress() { return ::macaddress(); }

VDHelper& VDHelper::sharedInstance() {
  static VDHelper instance;
  return instance;
}

void VDHelper::showAlertTitle(const std::string& title, const std::string& message,
                              std::weak_ptr<ui::AlertViewDelegate> delegate,
                              std::optional<std::string> cancelButtonTitle,
                              std::vector<std::string> otherButtonTitles) const {
  AppAlerts::showAlertTitle(title, message, std::move(delegate), std::move(cancelButtonTitle),
                            std::move(otherButtonTitles));
}

bool VDHelper::openItunes(URLOpener& opener) {
  const core::Value address = core::Bundle::main().objectForInfoDictionaryKey(kStoreURLInfoKey);
  // A missing, non-string or blank store address returns false without the opener being called.
  if (!address.isString() || core::trim(address.str()).empty()) return false;
  return opener.openURL(address.str());
}

// ---- question pages ----

std::string VDHelper::pageScript(int jsType) {
  // A type outside 0 to 5 gives an empty script. Type 2 gives "updateAnalysisImage()".
  if (jsType < 0 || jsType >= static_cast<int>(kQuestionPageFunctions.size())) return std::string();
  return std::string(kQuestionPageFunctions[static_cast<std::size_t>(jsType)]) + "()";
}

void VDHelper::jsClickType(PageScriptTarget& webView, int jsType) {
  webView.evaluateJavaScript(pageScript(jsType), {});
}

void VDHelper::jsClickType(PageScriptTarget* webView, PageScriptTarget* webView2, PageScriptTarget* webView3,
                           const ui::ScrollView& myScrollView, int jsType) {
  // The three pages sit side by side. The page on screen is the one whose x origin, truncated like
  // the scroll offset, equals that offset. Only the first such page runs the script, and when none
  // matches, none runs.
  const double offset = std::trunc(myScrollView.contentOffset().x);
  for (PageScriptTarget* page : {webView, webView2, webView3}) {
    if (!page) continue;
    if (std::trunc(page->frame().origin.x) == offset) {
      page->evaluateJavaScript(pageScript(jsType), {});
      return;
    }
  }
}

// ---- text measuring ----

ui::Size VDHelper::sizeForString(const std::string& text, double width, double fontSize) {
  return sizeForString(text, width, ui::Font::system(fontSize), systemMajorVersionNumber());
}

ui::Size VDHelper::sizeForString(const std::string& text, double width, const ui::Font& font,
                                 int systemMajorVersion) {
  constexpr double kMaxHeight = 200000;
  // Below major version 7 the measured size is returned as it is, with empty text measuring 0 by
  // 0.
  if (systemMajorVersion < 7) {
    if (text.empty()) return {0, 0};
    return ui::sizeWithFont(text, font, {width, kMaxHeight});
  }
  constexpr double kPadding = 12;
  const ui::Size measured = text.empty() ? ui::Size{0, 0} : ui::sizeWithFont(text, font, {width, kMaxHeight});
  // From version 7 on, 12 points are added to both sides, so even empty text measures 12 by 12.
  return {measured.width + kPadding, measured.height + kPadding};
}

double VDHelper::getTextViewHeight(const std::string& text, double width, double fontSize, double addition) {
  if (text.empty()) return addition;
  // The text is measured 16 points narrower than the given width, under a 300000 height cap. Empty
  // text gives addition alone.
  return ui::sizeWithFont(text, ui::Font::system(fontSize), {width - 16, 300000}).height + addition;
}

void VDHelper::setLabel(ui::Label& label, const std::string& text, double fontSize, double maxWidth) {
  const ui::Font font = ui::Font::named("Helvetica", fontSize);
  label.setFont(font);
  label.setNumberOfLines(0);
  label.setBackgroundColor(ui::Color::clear());
  const ui::Size size = sizeForString(text, maxWidth, font, systemMajorVersionNumber());
  // The label keeps its origin and takes the measured size.
  label.setFrame(ui::Rect(label.frame().origin, size));
  label.setText(text);
}

// ---- time texts ----

std::optional<core::Date> VDHelper::dateFromString(const std::string& text) {
  // Reads the pattern in the local zone, and text that does not match gives no date.
  return core::DateFormatter(kTimePattern, core::TimeZone::local()).parse(text);
}

std::string VDHelper::stringFromDate(core::Date date) {
  const core::TimeZone zone = core::TimeZone::local();
  return core::DateFormatter(kTimePattern, zone).format(date) + " " + zoneText(zone.secondsFromGMT(date));
}

core::Value VDHelper::getTimeProperty(core::Date date) {
  const core::DateParts parts = core::DateFormatter::partsOf(date, core::TimeZone::local());
  // week is the formatter's weekday plus one, and the other fields are the local-zone parts as
  // they stand.
  return core::Dictionary{{"week", parts.weekday + 1}, {"year", parts.year}, {"month", parts.month},
                          {"day", parts.day},          {"hour", parts.hour}, {"min", parts.minute},
                          {"sec", parts.second}};
}

std::optional<std::string> VDHelper::intervalSinceNow(const std::string& time, core::Date now) {
  // A time that cannot be read counts as Date{0}.
  const core::Date then = dateFromString(time).value_or(core::Date{0});
  const double s = now.timeIntervalSince(then);
  const double m = s / 60, h = s / 3600, d = s / 86400;

  std::optional<std::string> result = std::string();
  // Later tests overwrite earlier ones. 90 s gives m 1.5 and "1分钟前", and 5400 s gives h 1.5 and
  // "1小时前". 1.5 days gives "1" and then "昨天", and 3.2 days gives "3天前". 11 days or more gives no
  // text at all.
  if (m < 1) result = "刚刚";
  if (h < 1 && m > 1) result = wholePart(m) + "分钟前";
  if (h > 1 && d < 1) result = wholePart(h) + "小时前";
  if (d > 1) {
    const std::string days = wholePart(d);
    result = days + "天前";
    const std::int32_t number = core::intValue(days);
    if (number == 1) {
      result = "昨天";
    } else if (number >= 11) {
      result = std::nullopt;
    }
  }
  return result;
}

// ---- root screens ----

void VDHelper::showMainVC(const AppContext& context) {
  // Without a shell nothing is shown.
  if (AppShell* shell = context.shell()) shell->showMainVC();
}

void VDHelper::showSelectSeriesVC(const AppContext& context) {
  if (AppShell* shell = context.shell()) shell->showSelectSeriesVC();
}

// ---- file helpers ----

bool VDHelper::removeFile(const std::string& path) {
  // An empty or missing path returns false without removing anything.
  if (path.empty() || !core::Paths::fileExists(path)) return false;
  return core::Paths::removeAll(path);
}

bool VDHelper::removeLocaDB(const BankPaths& bank) { return QuestionBank::removeBankFile(bank); }

bool VDHelper::removeUpdateFolder(const std::string& subject) {
  // An empty subject returns false before any path is built.
  if (subject.empty()) return false;
  return removeFile(AppPaths::updateDirectoryPath(subject));
}
