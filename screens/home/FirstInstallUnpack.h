#pragma once
// FirstInstallUnpack: the home screen's first-install unpack. A question-bank archive "<subject>.zip"
// placed in the documents directory is moved into the bank's cache directory (moveZipFile), installed
// there in place of any earlier bank (operateZipFile), and the update centre asked for the bank's
// packages. The files are worked on a worker (platform/runloop/TaskAndReply.h); one unpack runs at a time
// in the process: a start while one runs starts none.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppPaths.h"
#include "bank/BankPaths.h"

struct ServiceContext;

class FirstInstallUnpack {
 public:
  // The paths of one subject's unpack, worked out on the main thread.
  struct Paths {
    BankPaths bank;                                  // the question bank's paths (QuestionBank)
    std::string subject;                             // the chosen subject's "Value"
    std::string documentsZip;                        // documents/<V>.zip
    std::string cacheDirectory;                      // the path of AppPaths::downloadCacheDirectory()
    std::string dbDirectory;                         // the path of AppPaths::dbSavePath()
    std::string imageDirectory;                      // the path of AppPaths::imageSavePath()
    std::shared_ptr<const ServiceContext> services;  // where the update centre is asked after the install
  };
  // The paths of `paths`' subject, with the services the install asks; nothing without a usable subject.
  static std::optional<Paths> paths(const AppPaths& paths, std::shared_ptr<const ServiceContext> services);
  // The archive moved from the documents directory into the cache directory (false: none there, or the
  // move failed).
  static bool moveZipFile(const Paths& paths);
  // The moved archive installed as the subject's bank, the cache directory removed and the update centre
  // asked; false (the earlier bank left as it was) when the install or the removal failed.
  static bool operateZipFile(const Paths& paths);
  // Starts the unpack on a worker, unless one runs; `gate` runs on the worker first (the shell's
  // AppServices::unpackGate, which tests hold).
  static void start(Paths paths, std::function<void()> gate);
  // Whether an unpack runs now; how many have run to their end (for tests and the window). Both change
  // on the main thread when the end of an unpack is back there.
  static bool isUnpacking();
  static int finishedUnpacks();
};
