/*
 * Maps the five flags of the download-session dictionary to a DownloadState and back, under the
 * keys the update check reads.
 */
#include "app/DownloadState.h"

namespace {

constexpr const char* kFirstOpenMain = "isFirstOpenMain";
constexpr const char* kEvenMore = "isEvenMore";
constexpr const char* kHavefileName = "isHavefileName";
constexpr const char* kMain = "Main";
constexpr const char* kUpdateDB = "isUpdateDB";

// A missing flag reads as false, the default passed to toBool.
bool downFlag(const core::Value& down, const char* key) { return down[key].toBool(false); }

}  // namespace

DownloadState DownloadState::from(const core::Value& downSession) {
  // Anything but a dictionary gives the default DownloadState.
  if (!downSession.isDictionary()) return {};
  return {.isFirstOpenMain = downFlag(downSession, kFirstOpenMain),
          .isEvenMore = downFlag(downSession, kEvenMore),
          .isHavefileName = downFlag(downSession, kHavefileName),
          .main = downFlag(downSession, kMain),
          .isUpdateDB = downFlag(downSession, kUpdateDB)};
}

void DownloadState::writeTo(core::Value& downSession) const {
  // Nothing is written into a value that is not a dictionary, so its kind never changes. All five
  // keys are set, including those that are false.
  if (!downSession.isDictionary()) return;
  downSession.set(kFirstOpenMain, isFirstOpenMain);
  downSession.set(kEvenMore, isEvenMore);
  downSession.set(kHavefileName, isHavefileName);
  downSession.set(kMain, main);
  downSession.set(kUpdateDB, isUpdateDB);
}
