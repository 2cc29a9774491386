#pragma once
// FailurePresenter: the one way a screen tells the user that something failed or was refused: what a
// reply it cannot use says (the text), and how it shows (an alert, a toast over the screen, or the text
// a list shows in place of its rows). Screens ask here instead of building alerts or failure texts of
// their own, so that a failure reads the same wherever it happens. Main thread, except
// alertFromAnyThread.
//
// The reply check (whether a reply has the shape a screen reads, and what to say when it has not) is
// ReplyCheck's (app/ReplyCheck.h: what it accepts, refuses and its limits); the screens reach it only
// through this class.

#include <cstddef>
#include <memory>
#include <string>

#include "app/ReplyCheck.h"
#include "platform/core/Value.h"

class AppContext;
class ProgressHUD;
namespace ui {
class View;
}

class FailurePresenter {
 public:
  // The toast over a screen: its box's margin, where it sits and how long it shows.
  static constexpr double kToastMargin = 10;
  static constexpr double kToastYOffset = 150;
  static constexpr double kToastDuration = 1.0;

  // What counts as an empty reply, whose text is the caller's "empty" text rather than the reply's.
  using Empty = ReplyCheck::EmptyRule;
  // The texts of a failure that has no "Message" of its own.
  struct Texts {
    std::string noReply;  // no reply came
    std::string empty;    // the reply held nothing
    Empty rule = Empty::NoEntries;
  };

  // ---- the reply check ----
  static bool isRecordList(const core::Value& list, std::size_t limit);
  static bool bodyIsRecordList(const core::Value& reply, std::size_t limit);
  static bool bodyIsRecord(const core::Value& reply);
  static bool bodyIsEmpty(const core::Value& reply);
  // A server's text cut to the length a screen shows.
  static std::string shortened(const std::string& message);

  // ---- the text ----
  // The localized "requestFaile" when no reply came; the reply's own "Message" when it is a non-empty
  // text (shortened); the localized "nodataMessage" when its "Body" holds nothing; else the text for a
  // reply of the wrong shape.
  static std::string failureMessage(const core::Value& reply);
  // The same order with the caller's texts for no reply and for an empty reply (by `texts.rule`).
  static std::string failureMessage(const core::Value& reply, const Texts& texts);
  // The localized "requestFaile" when no reply came (null), else `whenReplied`: what a reply the screen
  // cannot use means there.
  static std::string replyText(const core::Value& reply, const std::string& whenReplied);
  // What a list shows in place of its rows: `emptyHint` when the reply's "Body" holds nothing, else
  // failureMessage.
  static std::string listText(const core::Value& reply, const std::string& emptyHint);
  // The text for a reply of the wrong shape that no screen text covers.
  static std::string malformedMessage();

  // ---- showing it ----
  // The application's plain alert: the title ("提示" when empty), the message, one button ("确定" when
  // empty).
  static void alert(const std::string& title, const std::string& message, const std::string& button);
  // An alert without a title: the message and one button.
  static void untitledAlert(const std::string& message, const std::string& button);
  // An alert titled with the localized "alertTitle" ("提示"), with one button.
  static void notice(const std::string& message, const std::string& button = "OK");
  // alert() from any thread: handed to the main thread, never waited for.
  static void alertFromAnyThread(const std::string& title, const std::string& message,
                                 const std::string& button);
  // The shell's network alert (the localized "alertNetwork" under "断网提示"); nothing when the
  // application is gone or one is open.
  static void offline(const AppContext& context);
  // A short text on the key window for a second; a newer one replaces one on show.
  static void toast(const std::string& text);
  // A short text over `host`, `yOffset` below its middle, that fades by itself after `duration` seconds;
  // the overlay is returned so that a screen may keep it.
  static std::shared_ptr<ProgressHUD> toast(ui::View& host, const std::string& text,
                                            double yOffset = kToastYOffset, double duration = kToastDuration);
};
