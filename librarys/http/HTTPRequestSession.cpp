// HTTPRequest: a request's look-up of its context's session credentials; the user agent's text; MIME
// types, "Content-Type" parsing and Base64.

#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "librarys/http/HTTPCookieStorage.h"
#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestClassState.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/http/HTTPRequestImpl.h"
#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "platform/runloop/NoDestructor.h"
#include "platform/security/Keychain.h"
#include "platform/system/Device.h"

namespace {

// Probes a charset name by opening an iconv converter to UTF-8 and closing it at once.
bool isKnownCharset(const std::string& name) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

const std::map<std::string, std::string>& mimeTypesByExtension() {
  // Built once, on first use, from /etc/mime.types. If the file cannot be read, the map is empty
  // and every lookup falls back to application/octet-stream.
  static const rl::NoDestructor<std::map<std::string, std::string>> types([] {
    std::map<std::string, std::string> map;
    std::istringstream in(core::Paths::readTextFile("/etc/mime.types").value_or(""));
    std::string line;
    while (std::getline(in, line)) {
      // Blank lines and lines starting with '#' are skipped. A line with only a type adds nothing.
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string type;
      words >> type;
      std::string ext;
      while (words >> ext) map.emplace(core::toLower(ext), type);
    }
    return map;
  }());
  return *types;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Session credentials

std::optional<HTTPRequest::SessionCredentials> HTTPRequest::findSessionAuthenticationCredentials() const {
  // An entry with exactly the request's URL is returned at once. Otherwise, the first entry with
  // the same host, scheme and port, passing the realm and credential filters, is kept as a
  // fallback.
  if (!impl_->url) return std::nullopt;
  std::optional<SessionCredentials> closeMatch;
  for (const SessionCredentials& entry : requestContext().sessionCredentials()) {
    if (!entry.url) continue;
    bool exact = *entry.url == *impl_->url;
    if (!exact) {
      // Once a fallback is held, other inexact entries are not examined, but a later exact entry
      // still replaces it.
      if (closeMatch) continue;
      // The ports match when both URLs have no explicit port (negative), or when the request has
      // one and the entry has the same. An entry with a port never matches a request without one.
      bool samePort = (entry.url->port < 0 && impl_->url->port < 0) ||
                      (impl_->url->port >= 0 && entry.url->port == impl_->url->port);
      if (!(entry.url->host == impl_->url->host && samePort && entry.url->scheme == impl_->url->scheme))
        continue;
    }
    // Realms are compared only when both sides have one.
    if (!impl_->authenticationRealm.empty() && !entry.authenticationRealm.empty() &&
        entry.authenticationRealm != impl_->authenticationRealm)
      continue;
    // When the request carries both a username and a password, only entries holding those same
    // values qualify.
    if (!impl_->username.empty() && !impl_->password.empty()) {
      if (entry.credentials["username"].toString() != impl_->username ||
          entry.credentials["password"].toString() != impl_->password)
        continue;
    }
    if (exact) return entry;
    closeMatch = entry;
  }
  return closeMatch;
}

std::optional<HTTPRequest::SessionCredentials> HTTPRequest::findSessionProxyAuthenticationCredentials()
    const {
  // Returns the first entry whose host and port equal the request's proxy.
  for (const SessionCredentials& entry : requestContext().sessionProxyCredentials())
    if (entry.host == impl_->proxyHost && entry.port == impl_->proxyPort) return entry;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------
// User agent

std::optional<std::string> HTTPRequest::userAgentFromBundleInfo(const core::Value& info,
                                                                const std::string& model,
                                                                const std::string& systemName,
                                                                const std::string& systemVersion,
                                                                const std::string& locale) {
  // The display name is preferred, then the bundle name; with neither, there is no user agent.
  std::string name = info["CFBundleDisplayName"].toString();
  if (name.empty()) name = info["CFBundleName"].toString();
  if (name.empty()) return std::nullopt;
  // The header carries the name's UTF-8 bytes as they are, one byte per character.
  std::string shortVersion = info["CFBundleShortVersionString"].toString();
  std::string bundleVersion = info["CFBundleVersion"].toString();
  std::string version;
  // For example, short version "2.1" with bundle version "214" gives "2.1 rv:214". Equal versions
  // appear once, and an empty one yields to the other.
  if (!shortVersion.empty() && !bundleVersion.empty() && shortVersion != bundleVersion) {
    version = shortVersion + " rv:" + bundleVersion;
  } else {
    version = !shortVersion.empty() ? shortVersion : bundleVersion;
  }
  return name + " " + version + " (" + model + "; " + systemName + " " + systemVersion + "; " + locale + ")";
}

// ---------------------------------------------------------------------------------------------------
// Helpers

std::optional<std::string> HTTPRequest::mimeTypeForFileAtPath(const std::string& path) {
  // Gives nullopt for a path that does not exist. The extension is taken from the last path
  // component only, so dots in directory names do not count.
  if (!core::Paths::fileExists(path)) return std::nullopt;
  std::string name = core::Paths::lastComponent(path);
  auto dot = name.rfind('.');
  // No dot, or a trailing dot, gives the octet-stream default. The extension is lower-cased first,
  // so "a.PNG" looks up "png".
  if (dot != std::string::npos && dot + 1 < name.size()) {
    const auto& types = mimeTypesByExtension();
    auto it = types.find(core::toLower(name.substr(dot + 1)));
    if (it != types.end()) return it->second;
  }
  return std::string("application/octet-stream");
}

void HTTPRequest::parseMimeType(std::string* mimeType, std::string* encoding,
                                const std::string& contentType) {
  // Either output pointer may be null. An empty Content-Type leaves both outputs untouched.
  if (contentType.empty()) return;
  auto semicolon = contentType.find(';');
  // With no ';', or a ';' as the first character, the whole trimmed text is the MIME type and
  // encoding is left unchanged.
  if (semicolon == std::string::npos || semicolon == 0) {
    if (mimeType) *mimeType = core::trim(contentType);
    return;
  }
  if (mimeType) *mimeType = core::trim(contentType.substr(0, semicolon));
  // "charset=" is searched after the first ';' and case-sensitively, so "Charset=" is not found.
  auto charset = contentType.find("charset=", semicolon);
  if (charset == std::string::npos) return;
  std::size_t start = charset + 8;
  std::size_t end = contentType.find(';', start);
  std::string name =
      core::trim(contentType.substr(start, end == std::string::npos ? std::string::npos : end - start));
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  // For example, text/html; charset="utf-8" gives "text/html" and "UTF-8". A name iconv cannot
  // open leaves encoding unchanged.
  if (!name.empty() && isKnownCharset(name) && encoding) *encoding = core::toUpper(name);
}

// Standard Base64 with '=' padding, and an empty input gives an empty string. The reserve is
// exact: every started group of 3 bytes gives 4 characters.
std::string HTTPRequest::base64forData(std::string_view data) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The test i + 2 < size cannot wrap for inputs of 0 or 1 bytes, as size - 2 would.
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                 (static_cast<unsigned char>(data[i + 1]) << 8) | static_cast<unsigned char>(data[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = data.size() - i;
  // One leftover byte gives two characters and "==": "M" becomes "TQ==".
  if (rest == 1) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}
