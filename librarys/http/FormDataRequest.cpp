/*
 * Builds the POST body of a form request from named text values and file entries, which the add
 * and set methods collect in postData_ and fileData_. Nothing is encoded until buildPostBody runs.
 * It picks URL-encoded or multipart output from postFormat_, converts text to stringEncoding_
 * through encoded(), sets the Content-Type header and appends the pieces with the base class's
 * append calls. It then hands over to HTTPRequest::buildPostBody. The set variants first drop
 * every entry with the same key, while the add variants keep duplicates, and any file entry forces
 * multipart output and a body streamed from disk.
 */
#include "librarys/http/FormDataRequest.h"

#include <iconv.h>

#include <algorithm>
#include <random>

#include "platform/core/Paths.h"
#include "platform/core/Text.h"

namespace {

// Returns a random UUID string in uppercase hex, so that each multipart boundary differs.
std::string newUUID() {
  std::random_device rd;
  std::uint8_t b[16];
  for (auto& x : b) x = static_cast<std::uint8_t>(rd() & 0xff);
  // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10, which are the
  // version and variant bits of a random UUID.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 15];
  }
  return s;
}

}  // namespace

FormDataRequest::FormDataRequest(std::optional<core::URL> url, std::shared_ptr<HTTPRequestContext> context)
    : HTTPRequest(std::move(url), std::move(context)) {
  setRequestMethod("POST");
}

std::shared_ptr<FormDataRequest> FormDataRequest::requestWithURL(std::optional<core::URL> url) {
  return std::make_shared<FormDataRequest>(std::move(url));
}

std::shared_ptr<FormDataRequest> FormDataRequest::requestWithURL(
    std::optional<core::URL> url, std::shared_ptr<HTTPRequestContext> context) {
  return std::make_shared<FormDataRequest>(std::move(url), std::move(context));
}

std::shared_ptr<HTTPRequest> FormDataRequest::makeEmptyCopy(std::optional<core::URL> url) const {
  // Keeps this request's context but starts with no form values or files.
  return requestWithURL(std::move(url), context());
}

std::shared_ptr<HTTPRequest> FormDataRequest::copy() const {
  // The cast assumes HTTPRequest::copy produced a FormDataRequest; builtFormBody_ stays false, so
  // the copy builds its own form parts.
  auto r = std::static_pointer_cast<FormDataRequest>(HTTPRequest::copy());
  r->postData_ = postData_;
  r->fileData_ = fileData_;
  r->postFormat_ = postFormat_;
  r->stringEncoding_ = stringEncoding_;
  return r;
}

void FormDataRequest::addPostValue(const core::Value& value, const std::optional<std::string>& key) {
  // An absent key drops the value silently; repeated keys are all kept and all sent, each value as
  // its describe() text.
  if (!key) return;
  postData_.push_back({*key, value.describe()});
}

void FormDataRequest::setPostValue(const core::Value& value, const std::optional<std::string>& key) {
  if (!key) return;
  // Removes every earlier value under this key, so only the new one remains.
  std::erase_if(postData_, [&](const PostValue& v) { return v.key == *key; });
  addPostValue(value, key);
}

void FormDataRequest::addFile(const std::string& path, const std::string& key) {
  addFile(path, std::nullopt, std::nullopt, key);
}

void FormDataRequest::addFile(const std::string& path, std::optional<std::string> fileName,
                              std::optional<std::string> contentType, const std::string& key) {
  // A missing path or a directory records an error on the request; buildPostBody later sees
  // error() and skips building the form body.
  if (!core::Paths::fileExists(path) || core::Paths::isDirectory(path)) {
    std::string text = "No file exists at " + path;
    failWithError(core::Error(kHTTPRequestErrorDomain, InternalErrorWhileBuildingRequestType, text,
                              core::Value(core::Dictionary{{kHTTPLocalizedDescriptionKey, text}})));
  }
  FileEntry e;
  e.key = key;
  e.fileName = fileName.value_or(core::Paths::lastComponent(path));
  // An explicit type wins, then the type guessed from the path, then application/octet-stream.
  e.contentType =
      contentType ? *contentType : mimeTypeForFileAtPath(path).value_or("application/octet-stream");
  e.path = path;
  fileData_.push_back(std::move(e));
}

void FormDataRequest::setFile(const std::string& path, const std::string& key) {
  setFile(path, std::nullopt, std::nullopt, key);
}

void FormDataRequest::setFile(const std::string& path, std::optional<std::string> fileName,
                              std::optional<std::string> contentType, const std::string& key) {
  // Drops every entry with this key, including ones added with addData.
  std::erase_if(fileData_, [&](const FileEntry& f) { return f.key == key; });
  addFile(path, std::move(fileName), std::move(contentType), key);
}

void FormDataRequest::addData(std::string data, const std::string& key) {
  addData(std::move(data), std::string("file"), std::nullopt, key);
}

void FormDataRequest::addData(std::string data, std::optional<std::string> fileName,
                              std::optional<std::string> contentType, const std::string& key) {
  FileEntry e;
  e.key = key;
  // In-memory entries have no path, so the multipart builder appends data directly instead of
  // reading a file.
  e.fileName = fileName.value_or("file");
  e.contentType = contentType.value_or("application/octet-stream");
  e.data = std::move(data);
  fileData_.push_back(std::move(e));
}

void FormDataRequest::setData(std::string data, const std::string& key) {
  setData(std::move(data), std::string("file"), std::nullopt, key);
}

void FormDataRequest::setData(std::string data, std::optional<std::string> fileName,
                              std::optional<std::string> contentType, const std::string& key) {
  // Like setFile, this drops disk and in-memory entries with this key alike.
  std::erase_if(fileData_, [&](const FileEntry& f) { return f.key == key; });
  addData(std::move(data), std::move(fileName), std::move(contentType), key);
}

std::optional<std::string> FormDataRequest::encoded(std::string_view utf8) const {
  std::string enc = core::toLower(stringEncoding_);
  // UTF-8 needs no conversion, only a validity check, and the name comparison ignores case.
  if (enc == "utf-8" || enc == "utf8") {
    if (!core::isValidUtf8(utf8)) return std::nullopt;
    return std::string(utf8);
  }
  iconv_t cd = iconv_open(stringEncoding_.c_str(), "UTF-8");
  // An encoding name iconv does not know yields nullopt.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Output room is four bytes per input byte plus 16, so 3 input bytes get a 28-byte buffer; a
  // conversion needing more space fails and yields nullopt.
  std::string in(utf8), out(in.size() * 4 + 16, '\0');
  char* ip = in.data();
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return std::nullopt;
  // ol is the unused tail, so this trims the buffer to the bytes written.
  out.resize(out.size() - ol);
  return out;
}

std::string FormDataRequest::encodeURL(std::string_view text) const {
  auto bytes = encoded(text);
  // Text that the encoding cannot represent becomes an empty string rather than a partial one.
  if (!bytes) return std::string();
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : *bytes) {
    // Only letters, digits, '-', '.' and '_' pass through, so "a b&c" gives "a%20b%26c" and UTF-8
    // "é" gives "%C3%A9".
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void FormDataRequest::appendPostString(std::string_view text) {
  auto bytes = encoded(text);
  // When encoding fails, an empty append keeps the body going without this text.
  appendPostData(bytes ? *bytes : std::string());
}

// For example, file"name becomes file%22name, so a value cannot close the quoted parameter or
// start a new header line.
std::string FormDataRequest::escapedDispositionValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

void FormDataRequest::buildPostBody() {
  // haveBuiltPostBody guards repeat calls, and builtFormBody_ also keeps form parts from being
  // appended twice.
  if (haveBuiltPostBody()) return;
  // A request that has already failed (for example, through addFile) gets only the base body and
  // no form parts.
  if (error()) {
    HTTPRequest::buildPostBody();
    return;
  }
  // With no values and no files, the raw body that the caller appended goes out unchanged.
  if (!builtFormBody_ && (!postData_.empty() || !fileData_.empty())) {
    builtFormBody_ = true;
    // Any file entry, even in-memory data, makes the body stream from disk.
    if (!fileData_.empty()) setShouldStreamPostDataFromDisk(true);
    if (postFormat_ == URLEncodedPostFormat)
      buildURLEncodedPostBody();
    else
      buildMultipartFormDataPostBody();
  }
  HTTPRequest::buildPostBody();
}

void FormDataRequest::buildURLEncodedPostBody() {
  if (!fileData_.empty()) {
    // Files cannot be URL-encoded, so the request switches to multipart and records that in
    // postFormat_.
    postFormat_ = MultipartFormDataPostFormat;
    buildMultipartFormDataPostBody();
    return;
  }
  // The charset label is stringEncoding_ as given, which matches the bytes that encoded()
  // produces.
  addRequestHeader("Content-Type", "application/x-www-form-urlencoded; charset=" + stringEncoding_);
  appendPostData("");
  // Pairs are joined with '&' and none follows the last, so [("a","1"),("b","x y")] gives
  // "a=1&b=x%20y".
  for (std::size_t i = 0; i < postData_.size(); ++i) {
    std::string part = encodeURL(postData_[i].key) + "=" + encodeURL(postData_[i].value);
    if (i + 1 < postData_.size()) part += "&";
    appendPostString(part);
  }
}

void FormDataRequest::buildMultipartFormDataPostBody() {
  // A fresh random suffix on each build makes it unlikely that the boundary appears in the
  // content.
  std::string boundary = "0xKhTmLbOuNdArY-" + newUUID();
  addRequestHeader("Content-Type",
                   "multipart/form-data; charset=" + stringEncoding_ + "; boundary=" + boundary);
  // The separator starts with CRLF because the CRLF before a delimiter belongs to the delimiter,
  // not to the part's content.
  std::string separator = "\r\n--" + boundary + "\r\n";
  // Layout for one value and one file: --B CRLF, headers, blank line, value, CRLF--B CRLF, file
  // headers, blank line, content, then the closing CRLF--B--.
  appendPostString("--" + boundary + "\r\n");
  for (std::size_t i = 0; i < postData_.size(); ++i) {
    appendPostString("Content-Disposition: form-data; name=\"" + escapedDispositionValue(postData_[i].key) +
                     "\"\r\n\r\n");
    appendPostString(postData_[i].value);
    // A separator follows a value unless it is the last part of all.
    if (i + 1 < postData_.size() || !fileData_.empty()) appendPostString(separator);
  }
  for (std::size_t i = 0; i < fileData_.size(); ++i) {
    const FileEntry& f = fileData_[i];
    appendPostString("Content-Disposition: form-data; name=\"" + escapedDispositionValue(f.key) +
                     "\"; filename=\"" + escapedDispositionValue(f.fileName) + "\"\r\n");
    appendPostString("Content-Type: " + f.contentType + "\r\n\r\n");
    // File content goes in as raw bytes and never passes through encoded().
    if (f.path)
      appendPostDataFromFile(*f.path);
    else
      appendPostData(f.data);
    if (i + 1 < fileData_.size()) appendPostString(separator);
  }
  appendPostString("\r\n--" + boundary + "--\r\n");
}
