#include "bank/PacketDownload.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "bank/PacketType.h"
#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/http/NetworkQueue.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "platform/core/URL.h"
#include "platform/runloop/ThreadChecker.h"

namespace {

// A response header by name, in any letter case; Nil when absent.
core::Value headerNamed(const core::Value& headers, const std::string& name) {
  if (!headers.isDictionary()) return {};
  for (const auto& [key, value] : headers.dict())
    if (core::equalsIgnoringCase(key, name)) return value;
  return {};
}

}  // namespace

std::shared_ptr<PacketDownload> PacketDownload::make(core::Value packets, std::string updateDirectory,
                                                     std::string softwareDirectory) {
  return std::make_shared<PacketDownload>(std::move(packets), std::move(updateDirectory),
                                          std::move(softwareDirectory));
}

PacketDownload::PacketDownload(core::Value packets, std::string updateDirectory, std::string softwareDirectory)
    : packets_(packets.isArray() ? std::move(packets) : core::Value::newArray()),
      updateDirectory_(std::move(updateDirectory)),
      softwareDirectory_(std::move(softwareDirectory)) {}

PacketDownload::~PacketDownload() {
  if (networkQueue_) networkQueue_->setDelegate({});
}

std::string PacketDownload::directoryForType(int type) const {
  return type == kPacketTypeApplication ? softwareDirectory_ : updateDirectory_;
}

std::string PacketDownload::fileNameOfURL(const std::string& url) {
  const auto slash = url.rfind('/');
  const std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  // The name comes from the server: it must name one file inside the download directory.
  if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return {};
  return name;
}

bool PacketDownload::starDownloadr() {
  VD_DCHECK_ON_MAIN_THREAD();
  // 1. A new queue (a previous one is cancelled first).
  if (networkQueue_) networkQueue_->cancelAllOperations();
  networkQueue_ = NetworkQueue::queue();
  networkQueue_->setDelegate(std::weak_ptr<HTTPRequestDelegate>(weak_from_this()));
  networkQueue_->setShouldCancelAllRequestsOnFailure(true);
  networkQueue_->setRequestDidStartSelector(
      [](HTTPRequestDelegate& d, const std::shared_ptr<HTTPRequest>& r) { d.requestStarted(r); });
  networkQueue_->setRequestDidReceiveResponseHeadersSelector(
      [](HTTPRequestDelegate& d, const std::shared_ptr<HTTPRequest>& r, const core::Value& headers) {
        d.requestDidReceiveResponseHeaders(r, headers);
      });
  networkQueue_->setRequestDidFinishSelector(
      [](HTTPRequestDelegate& d, const std::shared_ptr<HTTPRequest>& r) { d.requestFinished(r); });
  networkQueue_->setRequestDidFailSelector(
      [](HTTPRequestDelegate& d, const std::shared_ptr<HTTPRequest>& r) { d.requestFailed(r); });
  networkQueue_->setQueueDidFinishSelector([](HTTPRequestDelegate& d, const std::shared_ptr<NetworkQueue>& q) {
    if (auto* download = dynamic_cast<PacketDownload*>(&d)) download->queueFinished(q);
  });
  networkQueue_->setMaxConcurrentOperationCount(NetworkQueue::kMaxConcurrentRequests);
  networkQueue_->setShowAccurateProgress(true);

  // 2. One request per packet whose file is not complete yet.
  packeTypeArr_.clear();
  downloadRequestArr_.clear();
  std::set<std::string> destinations;
  for (std::size_t i = 0; i < packets_.size(); ++i) {
    setDownloadRequests(packets_[i]);
    if (!downloadRequest_) continue;
    // Two packets of the same name would write the same file: the first one fetches it.
    if (!destinations.insert(downloadRequest_->downloadDestinationPath()).second) {
      downloadRequest_.reset();
      continue;
    }
    downloadRequestArr_.push_back(downloadRequest_);
    networkQueue_->addOperation(downloadRequest_);
  }

  // 3. Started only with something to fetch.
  if (packeTypeArr_.empty() || downloadRequestArr_.empty()) return false;
  networkQueue_->go();
  return true;
}

void PacketDownload::setDownloadRequests(const core::Value& item) {
  const int type = static_cast<int>(item["packe_type"].toInt());
  packeTypeArr_.push_back(std::to_string(type));

  const std::string url = item["packege_url"].toString();
  const std::string name = fileNameOfURL(url);
  const std::optional<core::URL> parsed = core::URL::parse(url);
  if (name.empty() || !parsed) {
    // Nothing can be fetched for it; applying it fails later.
    downloadRequest_.reset();
    return;
  }
  const std::string destination = directoryForType(type) + "/" + name;
  const std::string temporary = destination + ".temp";
  if (core::Paths::isRegularFile(destination)) {
    downloadRequest_.reset();
    return;
  }

  auto request = HTTPRequest::requestWithURL(parsed);
  request->setDownloadDestinationPath(destination);
  request->setTemporaryFileDownloadPath(temporary);
  request->setAllowResumeForFileDownloads(true);
  request->setShouldContinueWhenAppEntersBackground(true);
  request->setTimeOutSeconds(kRequestTimeOutSeconds);
  request->setStartedBlock([] {});
  const std::weak_ptr<PacketDownload> weakSelf = weak_from_this();
  const HTTPRequest* identity = request.get();
  request->setBytesReceivedBlock([weakSelf, identity](std::uint64_t size, std::uint64_t) {
    if (auto self = weakSelf.lock()) self->receivedBytes(identity, static_cast<std::int64_t>(size));
  });
  // Whatever way the request ends, an answer that was not a success (an error page) is not kept: neither
  // as the packet nor as a ".temp" that a later run would resume.
  std::weak_ptr<HTTPRequest> weakRequest = request;
  auto discard = [weakRequest, destination, temporary] {
    discardFailedDownload(weakRequest.lock(), destination, temporary);
  };
  request->setCompletionBlock(discard);
  request->setFailedBlock(discard);
  downloadRequest_ = request;
}

bool PacketDownload::isSuccessStatus(int status) { return status >= 200 && status < 300; }

void PacketDownload::discardFailedDownload(const std::shared_ptr<HTTPRequest>& request,
                                           const std::string& destination, const std::string& temporary) {
  if (!request) return;
  const int status = request->responseStatusCode();
  if (status == 0 || isSuccessStatus(status)) return;
  core::Paths::removeAll(temporary);
  core::Paths::removeAll(destination);
}

void PacketDownload::requestDidReceiveResponseHeaders(const std::shared_ptr<HTTPRequest>& request,
                                                      const core::Value& headers) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (stopped_) return;
  if (!isSuccessStatus(request->responseStatusCode())) {
    // An error page is no packet: the download fails.
    fail();
    return;
  }
  const AnnouncedSize size = announcedSize(headers);
  // A resumed download's first progress report counts the part it already had; that part is no new
  // traffic.
  if (size.resumedFrom > 0) resumedBytes_[request.get()] = size.resumedFrom;
  totalSize_ += size.total;
  if (auto delegate = delegate_.lock()) delegate->packetDownloadTotalSizeChanged(totalSize_);
}

PacketDownload::AnnouncedSize PacketDownload::announcedSize(const core::Value& headers) {
  auto nonNegative = [](std::int64_t n) { return n > 0 ? n : 0; };
  AnnouncedSize size;
  size.total = static_cast<double>(nonNegative(headerNamed(headers, "Content-Length").toInt()));
  const core::Value range = headerNamed(headers, "Content-Range");
  if (range.isNil()) return size;
  // "bytes first-last/full": a resumed download announces the full size there.
  const std::string text = range.toString();
  const auto slash = text.rfind('/');
  if (slash != std::string::npos)
    size.total = static_cast<double>(nonNegative(core::Value(text.substr(slash + 1)).toInt()));
  const auto space = text.find(' ');
  if (space != std::string::npos)
    size.resumedFrom = static_cast<std::uint64_t>(nonNegative(core::Value(text.substr(space + 1)).toInt()));
  return size;
}

void PacketDownload::requestFinished(const std::shared_ptr<HTTPRequest>& request) {
  // A finished request that was answered with an error status failed all the same.
  if (!isSuccessStatus(request->responseStatusCode())) fail();
}

void PacketDownload::requestFailed(const std::shared_ptr<HTTPRequest>& request) { fail(); }

void PacketDownload::fail() {
  VD_DCHECK_ON_MAIN_THREAD();
  if (stopped_) return;
  stopped_ = true;
  if (auto delegate = delegate_.lock()) delegate->packetDownloadFailed();
}

void PacketDownload::stop() {
  VD_DCHECK_ON_MAIN_THREAD();
  stopped_ = true;
  if (downloadRequest_) downloadRequest_->cancel();
  // Cancels the other downloads; their partial ".temp" files stay for the next run.
  if (networkQueue_) networkQueue_->reset();
}

void PacketDownload::receivedBytes(const HTTPRequest* request, std::int64_t count) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (stopped_) return;
  if (count < 0) {
    const auto taken = static_cast<std::uint64_t>(-count);
    currentSize_ = taken > currentSize_ ? 0 : currentSize_ - taken;
  } else {
    currentSize_ += static_cast<std::uint64_t>(count);
  }
  // Progress over every packet; nothing is known before the first size arrives.
  double progress = totalSize_ > 0 ? static_cast<double>(currentSize_) / totalSize_ : 0.0;
  progress = std::clamp(progress, 0.0, 1.0);
  // Every chunk counts as traffic, also while no bandwidth has been measured yet; the part of a resumed
  // download that an earlier run fetched was counted then.
  std::int64_t traffic = count;
  if (auto resumed = resumedBytes_.find(request); resumed != resumedBytes_.end() && traffic > 0) {
    const auto already = static_cast<std::int64_t>(std::min<std::uint64_t>(resumed->second, traffic));
    traffic -= already;
    resumed->second -= static_cast<std::uint64_t>(already);
    if (resumed->second == 0) resumedBytes_.erase(resumed);
  }
  if (traffic > 0 && trafficCounter_) trafficCounter_(traffic);

  // The requests work in the default context: their bandwidth is measured there.
  const unsigned long bandwidth = bandwidthSource_ ? bandwidthSource_()
                                                   : HTTPRequestContext::defaultContext()->averageBandwidthUsedPerSecond();
  if (auto delegate = delegate_.lock())
    delegate->packetDownloadProgressed(progress, totalSize_, currentSize_, bandwidth);
}

void PacketDownload::queueFinished(const std::shared_ptr<NetworkQueue>& queue) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (stopped_) return;
  // The packets stay: the update run reads them and removes the download directories when it ends.
  if (auto delegate = delegate_.lock()) delegate->packetDownloadFinished();
}
