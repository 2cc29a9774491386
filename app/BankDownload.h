#pragma once
// BankDownload: a question-bank download a screen starts (the practice hub's library download, the
// settings' database update, the menu's update check and library download). It marks the application's
// download session (made when it has none) with where the download comes from, runs the bank check
// and download (BankUpdateCheck::downloadDBWithCancelBlock) and, once that completes, asks the update centre
// again (QuestionBank::checkUpdate, off the main thread) for the update list the menus show.

#include <functional>
#include <memory>
#include <optional>

#include "bank/UpdateCentreReply.h"

class AppContext;

class BankDownload {
 public:
  // The session flags the starting screen sets; "Main" is NO and "isHavefileName" says whether the
  // current subject's bank is on disk.
  struct Flags {
    bool isFirstOpenMain = false;
    bool isEvenMore = false;
    bool isUpdateDB = false;
  };
  using Done = std::function<void(const std::optional<UpdateCentreReply>& reply)>;

  // For the application of `context` (its session and chosen subject); does nothing without a session.
  // Once the download completes (on whatever thread), the update centre is asked on the bank's worker;
  // back on the main thread a reply replaces the session's stored one (Session::updateReply) and `done`
  // gets it (nullopt when none came or it had the wrong shape).
  static void start(const std::shared_ptr<AppContext>& context, const Flags& flags, Done done = {});
};
