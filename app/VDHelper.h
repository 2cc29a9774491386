#pragma once
// VDHelper: the application-wide helper of class methods, and one alert method of the shared object
// (sharedInstance), which carries no state. It keeps what has no other owner: the calls into the
// question pages' scripts, text measuring (through ui::TextMeasurer), the relative time texts, the
// store link, the hardware address and the removal of bank files; and the root-screen switching of the
// application whose context it is given. Everything else lives with its owner, which callers use
// directly:
//   AppContext        the session, the shell, the chosen subject, its paths and the server (screens
//                     and services get what they need from the context they are given)
//   AppPaths          where files go (the one path API), and the data-access objects' view of it
//   ChosenSubject     the chosen subject and series, as a value
//   BankUpdateCheck   the question-bank check and its download prompts
//   BankFiles         unpacking and moving the bank's files
//   NotePageFiller    a page of server notes shaped into notes and replies
//   AppAlerts         plain alerts
//   URLOpener         outside addresses (the application's: AppContext::openURL)
//
// The text measuring it hands work to can be replaced, by tests and by the window toolkit; the
// relative time texts take the time they count from (the application's clock: AppContext::now).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Date.h"
#include "platform/core/Value.h"
#include "ui/Font.h"
#include "ui/Geometry.h"

class AppContext;
struct BankPaths;
class PageScriptTarget;
class URLOpener;
namespace ui {
struct AlertViewDelegate;
class Label;
class ScrollView;
}  // namespace ui

class VDHelper {
 public:
  // The machine's hardware address (the login check code); nullopt when there is none.
  static std::optional<std::string> macaddress();
  // The one shared helper object (made once, thread-safely).
  static VDHelper& sharedInstance();
  // A plain alert with a delegate, an optional cancel button and further buttons, shown at once.
  void showAlertTitle(const std::string& title, const std::string& message,
                      std::weak_ptr<ui::AlertViewDelegate> delegate,
                      std::optional<std::string> cancelButtonTitle,
                      std::vector<std::string> otherButtonTitles) const;

  // Opens the application's page in the application store: the address under the info key
  // kStoreURLInfoKey of the main bundle, handed to the URL opener. False (nothing opened) when no
  // address is configured or the opener fails.
  static constexpr const char* kStoreURLInfoKey = "VDStoreURL";
  static bool openItunes(URLOpener& opener);

  // ---- question pages ----
  // The page-call types, each the page function it calls.
  static constexpr int kUserAnalysis = 0;          // "userAnalysis"
  static constexpr int kUserDisAnalysis = 1;       // "userDisAnalysis"
  static constexpr int kUpdateAnalysisImage = 2;   // "updateAnalysisImage"
  static constexpr int kUpdateAnalysisImageR = 3;  // "updateAnalysisImageR"
  static constexpr int kUpdateFavImage = 4;        // "updateFavImage"
  static constexpr int kUpdateFavImageR = 5;       // "updateFavImageR"
  // The page function of a page-call type as the script "<function>()"; any other type gives the empty
  // script.
  static std::string pageScript(int jsType);
  // Runs the page script of jsType in the page; the empty script of an unknown type is run too.
  // The result is not used.
  static void jsClickType(PageScriptTarget& webView, int jsType);
  // Runs it in whichever of the answering screen's three pages is on screen: the first (webView,
  // webView2, webView3) whose frame's x, truncated to a whole number, equals the scroll view's
  // horizontal content offset, truncated likewise. When none is, nothing is run. Missing pages
  // (nullptr) are passed over.
  static void jsClickType(PageScriptTarget* webView, PageScriptTarget* webView2, PageScriptTarget* webView3,
                          const ui::ScrollView& myScrollView, int jsType);

  // ---- text measuring ----
  // The size of a text in the system font of `fontSize` within `width` (any height). From system
  // version 7 on: the measured size plus 12 both ways (12 by 12 for the empty text); before: the
  // measured size (0 by 0 for the empty text). The first form uses the running system's version.
  static ui::Size sizeForString(const std::string& text, double width, double fontSize);
  static ui::Size sizeForString(const std::string& text, double width, const ui::Font& font,
                                int systemMajorVersion);
  // The height of a text in the system font of `fontSize` within `width` less 16, plus `addition`
  // (just the addition for the empty text).
  static double getTextViewHeight(const std::string& text, double width, double fontSize, double addition);
  // Sets up a label for a text of any length: font "Helvetica" of `fontSize`, unlimited lines, clear
  // background, the size the text measures within `maxWidth` (as sizeForString, in that font) at the
  // label's origin, and the text.
  static void setLabel(ui::Label& label, const std::string& text, double fontSize, double maxWidth);

  // ---- time texts ----
  // "yyyy-MM-dd HH:mm:ss" in the local time zone; nullopt when the text does not match.
  static std::optional<core::Date> dateFromString(const std::string& text);
  // "yyyy-MM-dd HH:mm:ss zzz" in the local time zone, the zone written "GMT", "GMT+8", "GMT-3:30".
  static std::string stringFromDate(core::Date date);
  // The calendar fields of a date in the local time zone (Gregorian): {"week" (1 = Sunday to
  // 7 = Saturday), "year", "month", "day", "hour", "min", "sec"}, all integers.
  static core::Value getTimeProperty(core::Date date);
  // How long ago a "yyyy-MM-dd HH:mm:ss" time was, from `now` (the application's clock: AppContext::now).
  // With s the seconds since then and m, h, d the minutes, hours and days (fractional), each step
  // replacing the result of the one before:
  //   the empty text; "刚刚" when m < 1 (a future time too); "<m>分钟前" when h < 1 and m > 1;
  //   "<h>小时前" when h > 1 and d < 1; "<d>天前" when d > 1, "昨天" when that number is 1, and
  //   nothing (nullopt) when it is 11 or more.
  // Numbers are whole parts (of the value rounded to six decimals). Exactly 1 minute, 1 hour or 1 day
  // ago therefore gives the empty text. A time that does not parse counts as 1970-01-01 00:00:00 UTC
  // and gives nothing.
  static std::optional<std::string> intervalSinceNow(const std::string& time, core::Date now);

  // Root screens of the context's application (AppShell::showMainVC, showSelectSeriesVC); nothing once it
  // has gone.
  static void showMainVC(const AppContext& context);
  static void showSelectSeriesVC(const AppContext& context);

  // ---- file helpers (any thread) ----
  // Removes the file or directory tree at the path: true when something was there and is gone.
  static bool removeFile(const std::string& path);
  // Removes a subject's bank file ("<Value>.db" in its bank folder); false without a subject.
  static bool removeLocaDB(const BankPaths& bank);
  // Removes the update download directory of a subject; false without a subject.
  static bool removeUpdateFolder(const std::string& subject);
};
