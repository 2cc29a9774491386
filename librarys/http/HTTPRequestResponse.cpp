// HTTPRequest: response headers, text encoding, cookies sent and received, redirect decisions,
// connection reuse from the response, and what happens to an authentication challenge.

#include <iconv.h>

#include <cerrno>
#include <cstdlib>

#include "librarys/http/HTTPCookieStorage.h"
#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestClassState.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/http/HTTPRequestImpl.h"
#include "platform/core/Date.h"
#include "platform/core/Text.h"
#include "platform/net/HTTPMessage.h"

namespace {

// Accepts only an all-digit value after trimming. At most 19 digits are allowed, so the largest
// value (19 nines) still fits in 64 bits. A sign, an inner blank or an empty value gives nullopt,
// which callers treat like a missing header; for example " 1024 " gives 1024 and "-5" gives
// nothing.
std::optional<std::uint64_t> parseContentLength(const std::string& text) {
  std::string t = core::trim(text);
  if (t.empty() || t.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// Reads "timeout=N[, ]max=M" the way the header is written by servers: the timeout first.
void scanKeepAlive(const std::string& value, int& timeout, int& max) {
  // The caller's values are left as they were for any part that is missing. For example, "max=100,
  // timeout=5" sets only max, because timeout is read only when it opens the value.
  std::size_t pos = 0;
  while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) ++pos;
  if (value.compare(pos, 8, "timeout=") == 0) {
    pos += 8;
    timeout = std::atoi(value.c_str() + pos);
  }
  // The search starts after the timeout, and atoi stops at the first non-digit. So "timeout=15,
  // max=100" gives 15 and 100.
  std::size_t m = value.find("max=", pos);
  if (m != std::string::npos) max = std::atoi(value.c_str() + m + 4);
}

// Converts to UTF-8 with iconv. An encoding iconv does not know, or any invalid or incomplete
// input sequence, gives nullopt.
std::optional<std::string> convertWithIconv(const std::string& data, const std::string& encoding) {
  iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  // Four output bytes per input byte plus slack covers most single-byte sources, so the loop
  // usually runs once.
  out.resize(data.size() * 4 + 16);
  char* in = const_cast<char*>(data.data());
  std::size_t inLeft = data.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  bool ok = true;
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) {
        // The written length is saved before the resize, because the resize can move the buffer
        // and leave outPtr pointing into freed storage.
        std::size_t used = static_cast<std::size_t>(outPtr - out.data());
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = out.size() - used;
        continue;
      }
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  // Trims the spare room, leaving exactly the bytes iconv wrote.
  out.resize(static_cast<std::size_t>(outPtr - out.data()));
  return out;
}

// The upper-cased name picks a path. UTF-8 is only validated, Latin-1 is widened by hand, ASCII is
// only checked, and any other name goes through iconv.
std::optional<std::string> decodeText(const std::string& data, const std::string& encoding) {
  std::string enc = core::toUpper(encoding);
  if (enc == "UTF-8" || enc == "UTF8") {
    if (!core::isValidUtf8(data)) return std::nullopt;
    return data;
  }
  if (enc == "ISO-8859-1" || enc == "LATIN1" || enc == "ISO_8859-1") {
    std::string out;
    out.reserve(data.size());
    // Each byte becomes the code point of the same value, so 0xE9 becomes U+00E9, written as two
    // UTF-8 bytes.
    for (unsigned char c : data) out += core::fromCodePoint(c);
    return out;
  }
  if (enc == "US-ASCII" || enc == "ASCII") {
    for (unsigned char c : data)
      if (c >= 0x80) return std::nullopt;
    return data;
  }
  return convertWithIconv(data, enc);
}

}  // namespace

// Gives nullopt when there is no answer at all, or when the body went to a file and nothing was
// kept in memory. Otherwise it decodes with the encoding chosen when the headers were read, and
// bytes that do not fit that encoding also give nullopt.
std::optional<std::string> HTTPRequest::responseString() const {
  if (!impl_->responseMessage && impl_->rawResponseData.empty()) return std::nullopt;
  if (!impl_->downloadDestinationPath.empty() && impl_->rawResponseData.empty()) return std::nullopt;
  return decodeText(responseData(), impl_->responseEncoding);
}

void HTTPRequest::parseStringEncodingFromHeaders() {
  std::string contentType;
  if (impl_->responseMessage)
    contentType = impl_->responseMessage->headerFieldValue("Content-Type").value_or("");
  std::string mimeType;
  std::string encoding;
  parseMimeType(&mimeType, &encoding, contentType);
  // A missing Content-Type, a missing charset or a charset iconv does not know all leave encoding
  // empty, so the request's default applies. For example, "text/html; charset=utf-8" gives
  // "UTF-8".
  impl_->responseEncoding = encoding.empty() ? impl_->defaultResponseEncoding : encoding;
}

void HTTPRequest::readResponseHeaders() {
  // Cleared before the early return, so a challenge from an earlier attempt never outlives a new
  // read.
  impl_->authenticationNeeded = HTTPAuthenticationState::NoAuthenticationNeeded;
  auto message = impl_->readStream ? impl_->readStream->copyResponseHeader() : nullptr;
  if (!message || !message->isHeaderComplete()) return;

  impl_->responseMessage = message;
  impl_->responseHeaders = message->copyAllHeaderFields();
  impl_->responseStatusCode = message->statusCode();
  impl_->responseStatusMessage = message->statusLine();
  // Starts false and becomes true only at the keep-alive check below. The cache path returns
  // before that check, so an answer served from the cache never marks the connection reusable.
  impl_->connectionCanBeReused = false;

  // A usable cached copy ends the handling here: cookies, authentication state, progress sizes and
  // the headers callback are all skipped.
  if (impl_->downloadCache && impl_->downloadCache->canUseCachedDataForRequest(*this)) {
    impl_->downloadCache->updateExpiryForRequest(*this, impl_->secondsToCache);
    useDataFromCache();
    return;
  }

  if (impl_->responseStatusCode == 401)
    impl_->authenticationNeeded = HTTPAuthenticationState::HTTPAuthenticationNeeded;
  if (impl_->responseStatusCode == 407)
    impl_->authenticationNeeded = HTTPAuthenticationState::ProxyAuthenticationNeeded;

  // Basic credentials are kept for the session only when this answer asked for no authentication,
  // that is, once the server has accepted them.
  if (impl_->authenticationNeeded == HTTPAuthenticationState::NoAuthenticationNeeded &&
      !impl_->requestAuthentication && impl_->authenticationScheme == "Basic" && !impl_->username.empty() &&
      !impl_->password.empty() && impl_->useSessionPersistence) {
    SessionCredentials entry;
    entry.credentials =
        core::Value(core::Dictionary{{"username", impl_->username}, {"password", impl_->password}});
    entry.url = impl_->url;
    entry.authenticationScheme = "Basic";
    requestContext().storeAuthenticationCredentialsInSessionStore(entry);
  }

  parseStringEncodingFromHeaders();

  // Cookies are parsed from the raw header lines against the request URL, at the current time. The
  // URL must be set here.
  impl_->responseCookies = HTTPCookie::cookiesWithResponseHeaderLines(message->headerLines(), *impl_->url,
                                                                      core::Date::now().secondsSince1970);
  // Each cookie goes both into the context's cookie storage and into its session cookie list.
  if (impl_->useCookiePersistence && !impl_->responseCookies.empty()) {
    requestContext().cookieStorage().setCookies(impl_->responseCookies, *impl_->url);
    for (const HTTPCookie& cookie : impl_->responseCookies) requestContext().addSessionCookie(cookie);
  }

  // willRedirect is not only a question. When it answers true, it has already stored the redirect
  // target and may have turned the request into a GET, so progress sizing is done only for the
  // final answer.
  if (!willRedirect()) {
    auto mainRequest = impl_->mainRequest.lock();
    // A HEAD pre-request reports sizes to its main request, and a request on its own reports to
    // itself.
    HTTPRequest& target = mainRequest ? *mainRequest : *this;
    std::optional<std::uint64_t> length;
    if (auto cl = message->headerFieldValue("Content-Length")) length = parseContentLength(*cl);
    if (length) {
      // The flags read are this request's own: a HEAD pre-request carries those its main request had
      // when the queue took it, before the queue cleared the main request's reset flag.
      if (mainRequest && impl_->allowCompressedResponse && *length == 20 && impl_->showAccurateProgress &&
          impl_->shouldResetDownloadProgress) {
        // A compressed empty answer to a HEAD request: the size of the download is not known.
        target.impl_->showAccurateProgress = false;
        target.incrementDownloadSizeBy(1);
      } else {
        // A resumed download counts the bytes already on disk too. For example, 4000 bytes on disk
        // and a Content-Length of 6000 add 10000 to the total.
        target.impl_->contentLength = *length;
        if (impl_->showAccurateProgress && impl_->shouldResetDownloadProgress)
          target.incrementDownloadSizeBy(
              static_cast<std::int64_t>(target.impl_->contentLength + target.impl_->partialDownloadSize));
      }
    } else if (impl_->showAccurateProgress && impl_->shouldResetDownloadProgress) {
      // With no usable length, progress falls back to one unit that completes when the download
      // ends.
      target.impl_->showAccurateProgress = false;
      target.incrementDownloadSizeBy(1);
    }
  }

  if (impl_->shouldAttemptPersistentConnection) {
    std::string connection = core::toLower(message->headerFieldValue("Connection").value_or(""));
    // HTTP/1.1 answers are persistent unless "close". An HTTP/1.0 answer is persistent only with
    // "keep-alive". The whole lower-cased value is compared, so a list such as "keep-alive,
    // upgrade" matches neither.
    if ((message->version() != "HTTP/1.0" || connection == "keep-alive") && connection != "close") {
      if (auto keepAlive = message->headerFieldValue("Keep-Alive")) {
        int timeout = 0;
        int max = 0;
        scanKeepAlive(*keepAlive, timeout, max);
        // With a Keep-Alive header, the connection is reused only if the server allows more than 5
        // further requests, and its timeout becomes the pool expiry. For example, "timeout=15,
        // max=100" is reused for 15 s, while "timeout=5" alone leaves max at 0 and is not reused.
        if (max > 5) {
          impl_->connectionCanBeReused = true;
          impl_->persistentConnectionTimeoutSeconds = timeout;
        }
      } else {
        // With no Keep-Alive header the connection is reused and the earlier timeout is kept.
        impl_->connectionCanBeReused = true;
      }
    }
  }

  // Called last, so cookies, encoding and sizes are already in place when listeners see the
  // headers.
  requestReceivedResponseHeaders(impl_->responseHeaders);
}

// Follows only 301, 302, 303 and 307 answers whose Location resolves against the current URL, so a
// relative Location works. Other codes, including 308, return false with nothing changed.
bool HTTPRequest::willRedirect() {
  if (!impl_->shouldRedirect || !impl_->responseMessage) return false;
  auto location = impl_->responseMessage->headerFieldValue("Location");
  if (!location) return false;
  int code = impl_->responseStatusCode;
  if (code != 301 && code != 302 && code != 303 && code != 307) return false;
  std::optional<core::URL> target = impl_->url ? impl_->url->resolve(core::trim(*location)) : std::nullopt;
  if (!target) return false;  // a "Location" that is no URL is not followed

  requestRedirected();

  // 303 always becomes a GET. 307 always keeps method and body. 301 and 302 keep them only with
  // the RFC 2616 behaviour switched on.
  if (code == 307 || (impl_->shouldUseRFC2616RedirectBehaviour && code != 303)) {
    // Method and body are kept; the cookies for the new address are applied when it is asked.
  } else {
    // Turning the request into a GET drops every body source, in memory and on disk.
    impl_->requestMethod = "GET";
    impl_->postBody.clear();
    impl_->compressedPostBody.clear();
    impl_->postLength = 0;
    impl_->shouldStreamPostDataFromDisk = false;
    core::Value kept = core::Value::newDictionary();
    // Only User-Agent and Accept survive, matched in any case. Clearing haveBuiltRequestHeaders
    // makes the rest be built again for the new address.
    for (const auto& [name, value] : impl_->requestHeaders.dict()) {
      if (core::equalsIgnoringCase(name, "User-Agent") || core::equalsIgnoringCase(name, "Accept"))
        kept.set(name, value);
    }
    impl_->requestHeaders = kept;
    impl_->haveBuiltRequestHeaders = false;
  }
  impl_->redirectURL = target;
  impl_->needsRedirect = true;
  // Emptied so that applyCookieHeader gathers the cookies of the redirect target rather than those
  // of the old address.
  impl_->requestCookies.clear();
  return true;
}

// Merges the stored cookies for the URL into requestCookies. A cookie with the same identity as
// one already present is skipped, so cookies set on the request win.
void HTTPRequest::applyCookieHeader() {
  if (impl_->useCookiePersistence && impl_->url) {
    for (const HTTPCookie& cookie : requestContext().cookieStorage().cookiesForURL(*impl_->url)) {
      bool present = false;
      for (const HTTPCookie& c : impl_->requestCookies)
        if (c.sameIdentity(cookie)) present = true;
      if (!present) impl_->requestCookies.push_back(cookie);
    }
  }
  auto mainRequest = impl_->mainRequest.lock();
  // A HEAD pre-request sends its main request's cookies. With no cookies, no Cookie header is
  // added; cookies a=1 and b=2 give "a=1; b=2".
  const std::vector<HTTPCookie>& cookies =
      mainRequest ? mainRequest->impl_->requestCookies : impl_->requestCookies;
  if (cookies.empty()) return;
  std::string header;
  for (const HTTPCookie& c : cookies) {
    if (!header.empty()) header += "; ";
    header += c.name + "=" + c.value;
  }
  addRequestHeader("Cookie", header);
}
