/*
 * Supplies request body bytes from an in-memory string or a file, opened lazily on the first read.
 * While bandwidth throttling is on, read caps each chunk at the context's upload allowance and
 * lets the request throttle, then counts the bytes read against the context. Status moves from
 * NotOpen to Open to AtEnd, with Closed or Error as end states, and an error stays in error_ for
 * streamError.
 */
#include "librarys/http/HTTPInputStream.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestContext.h"
#include "platform/core/RegularFile.h"
#include "platform/runloop/NoDestructor.h"

std::mutex& HTTPInputStream::readLock() {
  // One mutex serves every stream, so the throttling checks of all uploads run one at a time.
  static rl::NoDestructor<std::mutex> lock;
  return *lock;
}

HTTPInputStream::HTTPInputStream() = default;

HTTPInputStream::~HTTPInputStream() { close(); }

std::shared_ptr<HTTPInputStream> HTTPInputStream::inputStreamWithData(
    std::string data, const std::shared_ptr<HTTPRequest>& request) {
  auto s = std::make_shared<HTTPInputStream>();
  s->data_ = std::move(data);
  s->request_ = request;
  // The request is held weakly and locked only when throttling, while the context is shared.
  if (request) s->context_ = request->context();
  return s;
}

std::shared_ptr<HTTPInputStream> HTTPInputStream::inputStreamWithFileAtPath(
    std::string path, const std::shared_ptr<HTTPRequest>& request) {
  auto s = std::make_shared<HTTPInputStream>();
  s->fromFile_ = true;
  s->path_ = std::move(path);
  s->request_ = request;
  if (request) s->context_ = request->context();
  return s;
}

bool HTTPInputStream::open() {
  // A repeated open reports success only while Open or AtEnd; a closed or failed stream is not
  // reopened.
  if (status_ != Status::NotOpen) return status_ == Status::Open || status_ == Status::AtEnd;
  if (fromFile_) {
    // Only a regular file is read: a FIFO, socket or device there is refused, never waited on.
    const core::RegularFile::Opened opened = core::RegularFile::openForReading(path_);
    file_ = opened.fd >= 0 ? ::fdopen(opened.fd, "rb") : nullptr;
    if (!file_) {
      // When fdopen fails, the descriptor is still open and must be closed here.
      if (opened.fd >= 0) ::close(opened.fd);
      // Falls back to EINVAL when the opener gave no errno.
      const int code = opened.error != 0 ? opened.error : EINVAL;
      error_ = core::Error("NSPOSIXErrorDomain", code, path_ + ": " + opened.why);
      status_ = Status::Error;
      return false;
    }
  }
  status_ = Status::Open;
  return true;
}

void HTTPInputStream::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // An Error status survives close, so streamStatus still reports the failure.
  if (status_ != Status::Error) status_ = Status::Closed;
}

HTTPInputStream::Status HTTPInputStream::streamStatus() const { return status_; }

std::optional<core::Error> HTTPInputStream::streamError() const { return error_; }

std::int64_t HTTPInputStream::readFromStream(std::uint8_t* buffer, std::size_t length) {
  // Reading a stream that was never opened opens it first.
  if (status_ == Status::NotOpen && !open()) return -1;
  if (status_ == Status::Error) return -1;
  // A closed stream or one at its end returns 0.
  if (status_ != Status::Open) return 0;
  if (length == 0) return 0;
  if (!fromFile_) {
    // offset_ never passes data_.size(), and an empty string reaches AtEnd on the first read with
    // 0 bytes.
    std::size_t n = std::min(length, data_.size() - offset_);
    std::memcpy(buffer, data_.data() + offset_, n);
    offset_ += n;
    if (offset_ == data_.size()) status_ = Status::AtEnd;
    return static_cast<std::int64_t>(n);
  }
  std::size_t n = std::fread(buffer, 1, length, file_);
  if (n == 0 && std::ferror(file_)) {
    error_ = core::Error("NSPOSIXErrorDomain", EIO, "Input/output error");
    status_ = Status::Error;
    return -1;
  }
  // A short read that hit end of file marks AtEnd, while a full read that ends exactly at the end
  // finds it only on the next call.
  if (n < length && std::feof(file_)) status_ = Status::AtEnd;
  return static_cast<std::int64_t>(n);
}

std::int64_t HTTPInputStream::read(std::uint8_t* buffer, std::size_t maxLength) {
  std::size_t length = maxLength;
  {
    std::lock_guard lock(readLock());
    if (context_ && context_->isBandwidthThrottled()) {
      unsigned long allowance = context_->maxUploadReadLength();
      // For example, maxLength 65536 with allowance 1000 reads 1000 bytes, and allowance 0 still
      // reads 1 byte so the upload advances; requests smaller than the allowance are unchanged.
      if (maxLength >= allowance) length = allowance == 0 ? 1 : allowance;
      // performThrottling runs under the shared lock, and is skipped if the request is already
      // gone.
      if (auto request = request_.lock()) request->performThrottling();
    }
  }
  std::int64_t n = readFromStream(buffer, length);
  // Only bytes actually read count toward the bandwidth used.
  if (n > 0 && context_) context_->incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));
  return n;
}
