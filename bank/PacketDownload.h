#pragma once
// PacketDownload: the download of an update's packets ("update_list" items with "packe_type" and
// "packege_url") through one NetworkQueue, at most four at a time, each after a HEAD request that learns
// its size. Main thread: the queue's delegate calls and the bytes-received blocks arrive there.
//
// A packet goes to "<name>.temp" (name = the text after the last "/" of its URL, fileNameOfURL) and is
// renamed to its name when complete; a ".temp" left by a stopped download is resumed with a range
// request. Application packages (type 4) go to the software directory, every other packet to the
// update directory. A packet whose file is already complete is not fetched; of two packets with the
// same destination only the first is. A URL that names no file or does not parse makes no request
// (applying that packet fails later).
//
// What comes from the server is hostile: a response whose status is not 2xx fails the download, and
// neither it nor its ".temp" is kept; the sizes of the response head are read saturating, never below 0
// (announcedSize). Every received chunk is counted with the traffic counter, except the part of a resumed
// download that an earlier run fetched.
//
// Progress, failure and the end go to the delegate (PacketDownloadDelegate, held weakly). After a
// failure or stop() the download reports nothing more; partial ".temp" files stay for the next one.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bank/PacketDownloadDelegate.h"
#include "librarys/http/HTTPRequestDelegate.h"
#include "platform/core/Value.h"

class HTTPRequest;
class NetworkQueue;

class PacketDownload : public HTTPRequestDelegate, public std::enable_shared_from_this<PacketDownload> {
 public:
  static constexpr double kRequestTimeOutSeconds = 10;

  // `packets` is the update list (anything but an array is an empty one); the directories are where the
  // packets go (made by the download as it writes).
  static std::shared_ptr<PacketDownload> make(core::Value packets, std::string updateDirectory,
                                              std::string softwareDirectory);
  PacketDownload(core::Value packets, std::string updateDirectory, std::string softwareDirectory);
  ~PacketDownload() override;

  void setDelegate(std::weak_ptr<PacketDownloadDelegate> delegate) { delegate_ = std::move(delegate); }
  // Where the bandwidth comes from (default: the measure of the default HTTP context, the requests').
  void setBandwidthSource(std::function<unsigned long()> source) { bandwidthSource_ = std::move(source); }
  // What counts the received bytes as traffic (default: nothing counts them).
  void setTrafficCounter(std::function<void(std::int64_t bytes)> counter) { trafficCounter_ = std::move(counter); }

  // Builds the queue and its requests and starts it. False when there is nothing to fetch (every file is
  // already complete, or the list is empty): then nothing is started and nothing will be reported.
  bool starDownloadr();
  // Makes the request of one list item in downloadRequest (null when its file is already complete or its
  // URL names no file).
  void setDownloadRequests(const core::Value& item);
  // Cancels every download; nothing more is reported.
  void stop();

  // ---- state ----
  std::shared_ptr<NetworkQueue> networkQueue() const { return networkQueue_; }
  std::shared_ptr<HTTPRequest> downloadRequest() const { return downloadRequest_; }
  const std::vector<std::shared_ptr<HTTPRequest>>& downloadRequestArr() const { return downloadRequestArr_; }
  // The PacketType of every list item in list order, as decimal text.
  const std::vector<std::string>& packeTypeArr() const { return packeTypeArr_; }
  // Sum of the total sizes the responses announced; bytes of the packets counted so far (a resumed
  // download counts the part it already had).
  double totalSize() const { return totalSize_; }
  std::uint64_t currentSize() const { return currentSize_; }

  // Queue delegate operations (main thread).
  void requestDidReceiveResponseHeaders(const std::shared_ptr<HTTPRequest>& request,
                                        const core::Value& headers) override;
  void requestFinished(const std::shared_ptr<HTTPRequest>& request) override;
  void requestFailed(const std::shared_ptr<HTTPRequest>& request) override;
  void queueFinished(const std::shared_ptr<NetworkQueue>& queue);

  // What a download's response head announces: the packet's full size ("Content-Length", or the full
  // size after "/" in "Content-Range: bytes first-last/full" of a resumed download) and the bytes it
  // already had (the first). Header names in any letter case. Sizes below zero count as 0; both are read
  // saturating, whatever the text.
  struct AnnouncedSize {
    double total = 0;
    std::uint64_t resumedFrom = 0;
  };
  static AnnouncedSize announcedSize(const core::Value& headers);
  // A packet file name taken from a URL (the text after its last "/"); "" when it cannot name one file
  // inside a directory ("", ".", "..", or with "\" or NUL).
  static std::string fileNameOfURL(const std::string& url);

 private:
  void fail();
  void receivedBytes(const HTTPRequest* request, std::int64_t count);
  std::string directoryForType(int type) const;
  static void discardFailedDownload(const std::shared_ptr<HTTPRequest>& request,
                                    const std::string& destination, const std::string& temporary);
  static bool isSuccessStatus(int status);

  core::Value packets_;
  std::string updateDirectory_;
  std::string softwareDirectory_;
  std::weak_ptr<PacketDownloadDelegate> delegate_;
  std::function<unsigned long()> bandwidthSource_;
  std::function<void(std::int64_t)> trafficCounter_;

  std::shared_ptr<NetworkQueue> networkQueue_;
  std::shared_ptr<HTTPRequest> downloadRequest_;
  std::vector<std::shared_ptr<HTTPRequest>> downloadRequestArr_;
  std::vector<std::string> packeTypeArr_;
  double totalSize_ = 0;
  std::uint64_t currentSize_ = 0;
  bool stopped_ = false;
  // Bytes a resumed download had before this run, by request, not yet seen in its progress reports.
  std::map<const HTTPRequest*, std::uint64_t> resumedBytes_;
};
