/*
 * Inflates gzip or zlib data, as a whole buffer or file by file, with an optional cap on the total
 * inflated size. It uses the shared gzipdetail helpers in the same way DataCompressor does. A
 * DataDecompressor's stream records whether the compressed data reached its end and whether the
 * cap was passed. Once the cap is passed, every later call on that stream fails until setupStream
 * is called again, and the one-shot functions turn an unfinished stream into a Z_BUF_ERROR
 * failure.
 */
#include "librarys/http/DataDecompressor.h"

#include <zlib.h>

#include "librarys/http/DataCompressor.h"

namespace {
constexpr const char* kDecompressionVerb = "Decompression";
}  // namespace

struct DataDecompressor::Stream {
  z_stream z{};
};

DataDecompressor::DataDecompressor() : stream_(std::make_unique<Stream>()) {}

DataDecompressor::~DataDecompressor() { closeStream(); }

std::unique_ptr<DataDecompressor> DataDecompressor::decompressor() {
  auto d = std::make_unique<DataDecompressor>();
  d->setupStream();
  return d;
}

std::optional<core::Error> DataDecompressor::setupStream() {
  if (streamReady_) return std::nullopt;
  gzipdetail::resetStream(&stream_->z);
  int rc = inflateInit2(&stream_->z, 47);  // 15 window bits, plus 32: a gzip or zlib header, detected
  if (rc != Z_OK) return inflateErrorWithCode(rc);
  streamReady_ = true;
  // The end and limit flags belong to one stream, so they are reset every time a new one is
  // started.
  streamEnded_ = false;
  outputLimitExceeded_ = false;
  return std::nullopt;
}

std::optional<core::Error> DataDecompressor::closeStream() {
  if (!streamReady_) return std::nullopt;
  streamReady_ = false;
  int rc = inflateEnd(&stream_->z);
  if (rc != Z_OK) return inflateErrorWithCode(rc);
  return std::nullopt;
}

std::optional<std::string> DataDecompressor::uncompressBytes(const void* bytes, std::size_t length,
                                                             core::Error* error) {
  // Empty input gives no result and leaves *error as it was.
  if (length == 0) return std::nullopt;
  auto fail = [&](int code) -> std::optional<std::string> {
    if (error)
      *error = outputLimitExceeded_ ? inflateLimitError(maxOutputLength_) : inflateErrorWithCode(code);
    return std::nullopt;
  };
  // After the cap has been passed, later calls fail at once and report the limit error, not
  // Z_STREAM_ERROR.
  if (!streamReady_ || outputLimitExceeded_) return fail(Z_STREAM_ERROR);

  z_stream& z = stream_->z;
  int rc = Z_OK;
  auto out =
      gzipdetail::pumpStream(&z, bytes, length, length + length / 2, [this, &z, &rc](std::size_t rest) {
        rc = inflate(&z, Z_NO_FLUSH);
        // total_out counts the whole stream across calls, so the cap is on the total inflated size
        // and not on a single chunk; a maxOutputLength_ of 0 means no cap.
        if (maxOutputLength_ > 0 && z.total_out > maxOutputLength_) {
          outputLimitExceeded_ = true;
          return gzipdetail::PumpStep::kFail;
        }
        if (rc == Z_STREAM_END) {  // the end of the compressed data: what follows it is not inflated
          streamEnded_ = true;
          return gzipdetail::PumpStep::kStop;
        }
        // Z_BUF_ERROR after every input byte has been consumed only means no more progress is
        // possible with this input, which is normal at a chunk boundary.
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && rest == 0)
          return gzipdetail::PumpStep::kStop;  // everything given was taken in
        if (rc != Z_OK) return gzipdetail::PumpStep::kFail;
        // Go on while input is left, and while zlib filled the space it had: output it still holds back
        // after the last input byte must not wait for the next chunk (there may be none).
        if (z.avail_in == 0 && rest == 0 && z.avail_out != 0) return gzipdetail::PumpStep::kStop;
        return gzipdetail::PumpStep::kGoOn;
      });
  if (!out) return fail(rc);
  return out;
}

// A maxLength that is passed sets *limitExceeded, and the returned error then is the limit error.
std::optional<std::string> DataDecompressor::uncompressData(std::string_view data, core::Error* error,
                                                            std::uint64_t maxLength, bool* limitExceeded) {
  if (limitExceeded) *limitExceeded = false;
  if (data.empty()) return std::nullopt;
  DataDecompressor d;
  if (auto e = d.setupStream()) {
    if (error) *error = *e;
    return std::nullopt;
  }
  d.setMaxOutputLength(maxLength);
  auto out = d.uncompressBytes(data, error);
  if (limitExceeded) *limitExceeded = d.outputLimitExceeded();
  if (!out) return std::nullopt;
  if (!d.streamEnded()) {  // the data stops before the end of the compressed stream
    if (error) *error = inflateErrorWithCode(Z_BUF_ERROR);
    return std::nullopt;
  }
  if (auto e = d.closeStream()) {
    if (error) *error = *e;
    return std::nullopt;
  }
  return out;
}

// Decompresses a whole file, keeping one stream across its chunks; bytes that follow the end of
// the compressed data are ignored.
bool DataDecompressor::uncompressDataFromFile(const std::string& sourcePath,
                                              const std::string& destinationPath, core::Error* error,
                                              std::uint64_t maxLength, bool* limitExceeded) {
  if (limitExceeded) *limitExceeded = false;
  DataDecompressor d;
  // An empty source file gives an empty destination and counts as success, with no truncation
  // error.
  bool sawInput = false;
  auto convert = [&d, &sawInput, maxLength](std::string_view chunk, bool,
                                            core::Error* err) -> std::optional<std::string> {
    if (!d.streamReady()) {
      if (auto e = d.setupStream()) {
        if (err) *err = *e;
        return std::nullopt;
      }
      d.setMaxOutputLength(maxLength);
    }
    sawInput = true;
    return d.uncompressBytes(chunk, err);
  };
  if (!gzipdetail::convertFile(kDecompressionVerb, sourcePath, destinationPath, convert, error)) {
    // *limitExceeded is set only on failure, because going over the cap always ends in a failure.
    if (limitExceeded) *limitExceeded = d.outputLimitExceeded();
    d.closeStream();
    return false;
  }
  if (sawInput && !d.streamEnded()) {  // the file stops before the end of the compressed stream
    d.closeStream();
    if (error) *error = inflateErrorWithCode(Z_BUF_ERROR);
    return false;
  }
  if (auto e = d.closeStream()) {
    if (error) *error = *e;
    return false;
  }
  return true;
}

core::Error DataDecompressor::inflateErrorWithCode(int code) {
  return gzipdetail::codeError(kDecompressionVerb, code);
}

// Reports the cap in bytes, for example "larger than 1048576 bytes".
core::Error DataDecompressor::inflateLimitError(std::uint64_t maxLength) {
  return gzipdetail::makeError("Decompression of data failed because the inflated data is larger than " +
                               std::to_string(maxLength) + " bytes");
}
