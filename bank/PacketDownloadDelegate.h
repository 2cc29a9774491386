#pragma once
// PacketDownloadDelegate: what the download of an update's packets (PacketDownload) tells whoever shows
// it. Main thread only (checked: the download calls it there); the download holds its delegate weakly.

#include <cstdint>

class PacketDownloadDelegate {
 public:
  virtual ~PacketDownloadDelegate() = default;

  // A response announced its size: `totalSize` is the sum over the packets so far, in bytes.
  virtual void packetDownloadTotalSizeChanged(double totalSize) = 0;
  // Bytes arrived. `progress` is over every packet (0...1; 0 before any size is known);
  // `bytesPerSecond` the measured bandwidth, 0 while none is measured.
  virtual void packetDownloadProgressed(double progress, double totalSize, std::uint64_t currentSize,
                                        unsigned long bytesPerSecond) = 0;
  // A download failed (also one answered with anything but a 2xx status). The download stops hearing
  // its requests; stop() cancels the others.
  virtual void packetDownloadFailed() = 0;
  // Every packet of the queue is on disk.
  virtual void packetDownloadFinished() = 0;
};
