/*
 * Turns user names into avatar file names and moves avatar pictures between the server and the
 * disk. fileName escapes a name into one file name, and path puts it in the avatar directory.
 * existing looks for the UserName file first, then the Email file. save re-encodes the picture to
 * JPEG and writes it atomically. downloadURL and download build the server address and fetch it
 * synchronously.
 */
#include "app/AvatarFile.h"

#include <cstdio>

#include "app/AppPaths.h"
#include "librarys/http/HTTPRequest.h"
#include "platform/core/Paths.h"
#include "platform/core/URL.h"
#include "service/AbstractService.h"
#include "ui/ImageCodec.h"

std::string AvatarFile::fileName(std::string_view name) {
  if (name.empty()) return "";
  std::string safe;
  safe.reserve(name.size());
  // This is decided for the whole name: ".." becomes "%2E%2E.jpg", while "a.b" keeps its dot.
  const bool onlyDots = name.find_first_not_of('.') == std::string_view::npos;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // '%' is escaped too, so escaped output never matches a literal name: "a/b" gives "a%2Fb",
    // while "a%2Fb" gives "a%252Fb".
    if (byte < 0x20 || byte == 0x7F || c == '%' || c == '/' || c == '\\' || (onlyDots && c == '.')) {
      char escaped[4];
      // The four bytes hold '%', two hex digits and the terminator, and an unsigned char never
      // needs more than two digits.
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      safe += escaped;
    } else {
      safe += c;
    }
  }
  return safe + ".jpg";
}

std::string AvatarFile::path(std::string_view name) {
  const std::string file = fileName(name);
  if (file.empty()) return "";
  return AppPaths::headPortraitSavePath() + "/" + file;
}

std::optional<std::string> AvatarFile::existing(const core::Value& userInfo) {
  for (const char* key : {"UserName", "Email"}) {
    // An empty field gives "" and is skipped.
    const std::string file = path(userInfo[key].toString());
    if (!file.empty() && core::Paths::isRegularFile(file)) return file;
  }
  return std::nullopt;
}

bool AvatarFile::save(std::string_view pictureBytes, std::string_view name) {
  const std::string file = path(name);
  if (file.empty()) return false;
  const auto jpeg = ui::ImageCodec::toJPEG(pictureBytes, kJPEGQuality);
  return jpeg && core::Paths::atomicWrite(file, std::string_view(*jpeg));
}

std::string AvatarFile::downloadURL(const ServiceContext& services, const std::string& userID) {
  if (userID.empty()) return "";
  return AbstractService::escapeURLOnce(
      services.server.resourceURL("/Img_UID/" + AbstractService::escapePathSegment(userID) + ".jpg"));
}

std::optional<std::string> AvatarFile::download(const ServiceContext& services, const std::string& url) {
  if (url.empty()) return std::nullopt;
  auto request = HTTPRequest::requestWithURL(core::URL::parse(url), services.httpContextShared());
  if (!request) return std::nullopt;
  request->startSynchronous();
  // A transport error, or any status other than 200, gives nullopt.
  if (request->error() || request->responseStatusCode() != 200) return std::nullopt;
  return request->responseData();
}
