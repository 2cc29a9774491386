/*
 * Reads each outside address from the main bundle's info dictionary and falls back to a default
 * given here. The mail recipient, its copies and the exam edition are fixed and cannot be
 * configured.
 */
#include "screens/settings/SiteAddresses.h"

#include "platform/core/Bundle.h"

namespace {

// A missing key, a value that is not text and an empty text all give the fallback. The fallback is
// built before the lookup, so it is evaluated even when the dictionary holds a value.
std::string configured(const char* key, std::string fallback) {
  const core::Value value = core::Bundle::main().objectForInfoDictionaryKey(key);
  if (value.isString() && !value.toString().empty()) return value.toString();
  return fallback;
}

}  // namespace

std::string SiteAddresses::mobileSite(const ServerConfig& server) {
  return configured(kMobileSiteKey, server.resourceRoot + "/m/");
}

std::string SiteAddresses::newsSite() { return configured(kNewsSiteKey, "http://news.vardo.example.org/"); }

std::string SiteAddresses::makerSite() { return configured(kMakerSiteKey, "http://www.vardo.example.org/"); }

std::string SiteAddresses::downloadPage() {
  return configured(kDownloadPageKey, "http://www.vardo.example.org/download");
}

std::string SiteAddresses::sinaShareHost() { return configured(kSinaShareHostKey, "v.t.sina.com.cn"); }

std::string SiteAddresses::tencentShareHost() { return configured(kTencentShareHostKey, "share.v.t.qq.com"); }

std::string SiteAddresses::serviceHotline() { return configured(kServiceHotlineKey, "400-000-0000"); }

// This and the two functions below ignore the info dictionary, unlike the addresses above.
std::string SiteAddresses::mailRecipient() { return "service@vardo.example.org"; }

std::vector<std::string> SiteAddresses::mailCopies() {
  return {"support@vardo.example.org", "feedback@vardo.example.org"};
}

std::string SiteAddresses::mailExamEdition() { return "常识综合"; }
