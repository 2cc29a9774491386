/*
 * Converts files and in-memory byte runs to gzip-wrapped deflate data with zlib, and holds the
 * helpers that DataDecompressor uses too. convertFile streams a source file to a destination in
 * fixed-size chunks, telling a converter which chunk is the last one. pumpStream runs a step
 * callback over a z_stream, feeding it input in slices and growing the output buffer until the
 * step stops or fails. A DataCompressor owns one deflate stream: setupStream must come before
 * compressBytes, closeStream ends it, and the destructor closes a stream left open.
 */
#include "librarys/http/DataCompressor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"

namespace gzipdetail {
namespace {

// Wraps an errno value in the POSIX error domain, with the system's text for that code as its
// description.
core::Error posixError(int code) { return core::Error("NSPOSIXErrorDomain", code, std::strerror(code)); }

// Reads until `size` bytes or the end of the file; false on a read error (errno kept).
bool readChunk(int fd, std::string& chunk, std::size_t size) {
  // The buffer is sized for a full chunk first and shrunk to what was read, so an empty result
  // means the end of the file.
  chunk.resize(size);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, chunk.data() + got, size - got);
    if (n < 0) {
      // A read interrupted by a signal is retried rather than reported as a failure.
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  chunk.resize(got);
  return true;
}

// Owns a descriptor and closes it when it goes out of scope, so every early return in convertFile
// releases both files; copying is deleted so no descriptor is closed twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes the descriptor; false (errno kept) when the close reported an error.
  bool close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

}  // namespace

// The underlying error is flattened into a plain dictionary of domain, code and description under
// NSUnderlyingError, next to the localized description.
core::Error makeError(const std::string& text, const std::optional<core::Error>& underlying) {
  core::Dictionary info{{"NSLocalizedDescription", text}};
  if (underlying) {
    info.set("NSUnderlyingError", core::Value(core::Dictionary{{"domain", underlying->domain},
                                                               {"code", underlying->code},
                                                               {"description", underlying->description}}));
  }
  return core::Error(kErrorDomain, kCompressionErrorCode, text, core::Value(info));
}

// The code is printed as a short: a zlib code of -3 becomes "Compression of data failed with code
// -3".
core::Error codeError(const char* verb, int code) {
  char text[96];
  std::snprintf(text, sizeof text, "%s of data failed with code %hi", verb, static_cast<short>(code));
  return makeError(text);
}

// Reads the source chunk by chunk, passes each chunk to convert and appends its result to the
// destination. It returns false with *error set on the first failure. A converter that fails
// returns false without fail(), so the error it wrote into *error is kept.
bool convertFile(const char* verb, const std::string& sourcePath, const std::string& destinationPath,
                 const ChunkConverter& convert, core::Error* error) {
  const std::string v = verb;
  auto fail = [&](core::Error e) {
    if (error) *error = std::move(e);
    return false;
  };
  auto createError = [&](int code) {
    return makeError(
        v + " of " + sourcePath + " failed because we were to create a file at " + destinationPath,
        posixError(code));
  };
  auto readError = [&](int code) {
    return makeError(
        v + " of " + sourcePath + " failed because we were unable to read from the source data file",
        posixError(code));
  };
  auto writeError = [&](int code) {
    return makeError(v + " of " + sourcePath +
                         " failed because we were unable to write to the destination data file at " +
                         destinationPath,
                     posixError(code));
  };

  // Emptying the destination must never destroy the source: the same file under two names is refused.
  struct stat src {};
  struct stat dst {};
  // A source that cannot be stat'ed skips the same-file test; its absence is reported only once
  // the destination has been opened.
  const bool sourceExists = ::stat(sourcePath.c_str(), &src) == 0;
  if (sourceExists && ::stat(destinationPath.c_str(), &dst) == 0 && src.st_dev == dst.st_dev &&
      src.st_ino == dst.st_ino) {
    return fail(createError(EEXIST));
  }

  // O_TRUNC empties an existing destination, which is why the same-file test above has to come
  // first.
  Fd out(::open(destinationPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.get() < 0) return fail(createError(errno));
  if (!sourceExists) return fail(makeError(v + " of " + sourcePath + " failed the file does not exist"));

  const core::RegularFile::Opened opened = core::RegularFile::openForReading(sourcePath);
  Fd in(opened.fd);
  // What is no regular file is refused unread: a folder as the read would have failed, the rest as invalid.
  if (in.get() < 0)
    return fail(readError(opened.error != 0                                    ? opened.error
                          : opened.why == core::RegularFile::kindText(S_IFDIR) ? EISDIR
                                                                               : EINVAL));

  std::string chunk;
  std::string next;
  // The first chunk is read before the loop, so an empty source never calls the converter and
  // leaves an empty destination.
  if (!readChunk(in.get(), chunk, kFileChunkSize)) return fail(readError(errno));
  while (!chunk.empty()) {
    // A short chunk is the last one; a full one is the last when nothing follows it.
    bool last = chunk.size() < kFileChunkSize;
    if (!last) {
      if (!readChunk(in.get(), next, kFileChunkSize)) return fail(readError(errno));
      last = next.empty();
    }
    // Reading one chunk ahead is how the last flag gets set. For a file of exactly two full
    // chunks, the read after the second chunk comes back empty, so the second chunk is passed with
    // last set and the compressor finishes the stream there.
    auto converted = convert(chunk, last, error);
    if (!converted) return false;
    if (!core::Paths::writeAll(out.get(), *converted)) return fail(writeError(errno));
    chunk.swap(next);
    next.clear();
  }
  in.close();
  // A failed close of the destination can mean the written bytes did not reach the file, so it is
  // reported as a write error.
  if (!out.close()) return fail(writeError(errno));
  return true;
}

// Clears every field and leaves the allocator hooks null, so zlib uses its default allocators; the
// stream must be in this state before deflateInit2 or inflateInit2.
void resetStream(z_stream_s* stream) {
  z_stream& z = *stream;
  z = z_stream{};
  z.zalloc = Z_NULL;
  z.zfree = Z_NULL;
  z.opaque = Z_NULL;
  z.next_in = Z_NULL;
  z.avail_in = 0;
}

// Returns what the stream produced from the given bytes, or nothing when step answers kFail. The
// step gets the count of bytes not yet handed to zlib, so it can tell when the last slice is in.
std::optional<std::string> pumpStream(z_stream_s* stream, const void* bytes, std::size_t length,
                                      std::size_t initialSize, const PumpCall& step) {
  // zlib counts in 32-bit units: larger buffers are fed and filled in slices of this size.
  constexpr std::size_t kMaxSlice = std::size_t{1} << 30;
  z_stream& z = *stream;
  const auto* in = static_cast<const Bytef*>(bytes);
  std::size_t rest = length;  // bytes not yet handed to zlib
  z.avail_in = 0;

  // The output grows by half the input length each time it fills, but never by less than
  // kMinimumGrowth.
  const std::size_t growth = std::max(length / 2, kMinimumGrowth);
  std::string out(initialSize, '\0');
  std::size_t produced = 0;
  for (;;) {
    // A new slice is handed over only once zlib has consumed the previous one. A 3 GiB input goes
    // in as three slices of 1 GiB, and rest reaches 0 when the third one is handed over.
    if (z.avail_in == 0 && rest > 0) {
      const std::size_t n = std::min(rest, kMaxSlice);
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = static_cast<uInt>(n);
      in += n;
      rest -= n;
    }
    // When the buffer is full it is grown, so zlib always gets space to write into. The offer is
    // capped at one slice because avail_out is a 32-bit count.
    if (produced >= out.size()) out.resize(out.size() + growth);
    const auto offered = static_cast<uInt>(std::min(out.size() - produced, kMaxSlice));
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.avail_out = offered;
    const PumpStep next = step(rest);
    if (next == PumpStep::kFail) return std::nullopt;
    // What zlib wrote is the space offered minus the space it left unused; this is counted even on
    // kStop, so the final output is kept.
    produced += offered - z.avail_out;
    if (next == PumpStep::kStop) break;
  }
  out.resize(produced);
  return out;
}

}  // namespace gzipdetail

namespace {
constexpr const char* kVerb = "Compression";
}  // namespace

struct DataCompressor::Stream {
  z_stream z{};
};

DataCompressor::DataCompressor() : stream_(std::make_unique<Stream>()) {}

DataCompressor::~DataCompressor() { closeStream(); }

// A failed setup is not reported here: it leaves the stream not ready, and compressBytes then
// fails with Z_STREAM_ERROR.
std::unique_ptr<DataCompressor> DataCompressor::compressor() {
  auto c = std::make_unique<DataCompressor>();
  c->setupStream();
  return c;
}

std::optional<core::Error> DataCompressor::setupStream() {
  if (streamReady_) return std::nullopt;
  gzipdetail::resetStream(&stream_->z);
  // Window bits of 31 are 15 plus 16, which makes zlib write a gzip header and trailer instead of
  // a zlib wrapper; 8 is zlib's default memory level.
  int rc = deflateInit2(&stream_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) return deflateErrorWithCode(rc);
  streamReady_ = true;
  return std::nullopt;
}

std::optional<core::Error> DataCompressor::closeStream() {
  if (!streamReady_) return std::nullopt;
  // The flag is cleared before deflateEnd, so the destructor's closeStream after an explicit close
  // does nothing.
  streamReady_ = false;
  int rc = deflateEnd(&stream_->z);
  // Z_DATA_ERROR only says the stream was ended before it was finished: not a failure of closing.
  if (rc != Z_OK && rc != Z_DATA_ERROR) return deflateErrorWithCode(rc);
  return std::nullopt;
}

std::optional<std::string> DataCompressor::compressBytes(const void* bytes, std::size_t length,
                                                         core::Error* error, bool shouldFinish) {
  // Empty input gives no result and leaves *error as it was, so callers must not treat a missing
  // result as proof that an error was set.
  if (length == 0) return std::nullopt;
  auto fail = [&](int code) -> std::optional<std::string> {
    if (error) *error = deflateErrorWithCode(code);
    return std::nullopt;
  };
  if (!streamReady_) return fail(Z_STREAM_ERROR);

  z_stream& z = stream_->z;
  int rc = Z_OK;
  // The output starts at half the input length, on the assumption that the data shrinks.
  auto out = gzipdetail::pumpStream(&z, bytes, length, length / 2, [&z, &rc, shouldFinish](std::size_t rest) {
    // Z_FINISH is asked for only when finishing was requested and every input byte has been handed
    // to zlib; otherwise the data stays open for more chunks.
    const int flush = shouldFinish && rest == 0 ? Z_FINISH : Z_NO_FLUSH;
    rc = deflate(&z, flush);
    if (rc == Z_STREAM_END) return gzipdetail::PumpStep::kStop;
    // Z_BUF_ERROR here means zlib had nothing left to do with input it has fully taken in, so it
    // ends the call rather than failing it. While finishing, the loop keeps going until
    // Z_STREAM_END.
    if (rc == Z_BUF_ERROR && flush == Z_NO_FLUSH && z.avail_in == 0 && rest == 0)
      return gzipdetail::PumpStep::kStop;  // all taken in
    if (rc != Z_OK) return gzipdetail::PumpStep::kFail;
    // Go on while zlib filled the space it had, input is left, or the stream is being finished.
    if (z.avail_out != 0 && z.avail_in == 0 && rest == 0 && flush == Z_NO_FLUSH)
      return gzipdetail::PumpStep::kStop;
    return gzipdetail::PumpStep::kGoOn;
  });
  if (!out) return fail(rc);
  return out;
}

// Compresses the whole buffer into one complete gzip member with a stream that lives only for this
// call. Empty data gives no result and no error.
std::optional<std::string> DataCompressor::compressData(std::string_view data, core::Error* error) {
  if (data.empty()) return std::nullopt;
  DataCompressor c;
  if (auto e = c.setupStream()) {
    if (error) *error = *e;
    return std::nullopt;
  }
  auto out = c.compressBytes(data, error, true);
  if (!out) return std::nullopt;
  if (auto e = c.closeStream()) {
    if (error) *error = *e;
    return std::nullopt;
  }
  return out;
}

bool DataCompressor::compressDataFromFile(const std::string& sourcePath, const std::string& destinationPath,
                                          core::Error* error) {
  DataCompressor c;
  // The stream is set up on the first chunk only, and the same stream then runs across every
  // chunk. An empty source file therefore produces an empty destination and a true result.
  auto convert = [&c](std::string_view chunk, bool last, core::Error* err) -> std::optional<std::string> {
    if (!c.streamReady()) {
      if (auto e = c.setupStream()) {
        if (err) *err = *e;
        return std::nullopt;
      }
    }
    return c.compressBytes(chunk, err, last);
  };
  // On failure the stream is still closed, but any error from closing it is dropped so that the
  // first error stays in *error.
  if (!gzipdetail::convertFile(kVerb, sourcePath, destinationPath, convert, error)) {
    c.closeStream();
    return false;
  }
  if (auto e = c.closeStream()) {
    if (error) *error = *e;
    return false;
  }
  return true;
}

core::Error DataCompressor::deflateErrorWithCode(int code) { return gzipdetail::codeError(kVerb, code); }
