#pragma once
// core::RegularFile: opening a file the application reads (its configuration and settings, records,
// the keychain file, banks, update packs, downloads, pictures) so that only a regular file is read.
// Whatever else stands at the path (a FIFO, a socket, a character or block device, a directory) is
// refused at once with the reason, and never waited on: opening a FIFO for reading waits for a writer
// for ever, reading a terminal or a device may never end.
//
// openForReading: the path is looked at first (stat: a device is never opened at all), then opened with
// O_NONBLOCK (so a FIFO put there in between cannot hold the open either) and O_CLOEXEC, and what was
// opened is looked at again (fstat) before O_NONBLOCK is taken off for the reads. Symbolic links are
// followed: a link to a regular file is read, a link to anything else refused as that thing is.
// With noFollow, a link itself is refused ("a symbolic link"), for files the application alone keeps.
//
// Readers that open the file themselves (SQLite, minizip, a picture decoder) ask refusal() first.

#include <string>

namespace core {

class RegularFile {
 public:
  // An open file, or why there is none.
  struct Opened {
    int fd = -1;      // open for reading, blocking, close-on-exec; -1 when refused
    int error = 0;    // the errno of a failed stat or open (ENOENT: nothing there); 0 otherwise
    std::string why;  // "" when open; else the kind of file found ("a FIFO (named pipe)") or the errno in words
    bool missing() const { return error == ENOENT; }
  };

  // Opens `path` for reading as above. The caller closes `fd`.
  static Opened openForReading(const std::string& path, bool noFollow = false);
  // Why `path` would be refused, without opening it: the kind of file that stands there, or the errno of
  // looking at it; "" for a regular file and for nothing there at all (the reader's own open says so).
  static std::string refusal(const std::string& path);
  // The kind of a file that is not a regular one, in words ("a directory", "a socket", ...); "" for a
  // regular file.
  static std::string kindText(unsigned mode);
};

}  // namespace core
