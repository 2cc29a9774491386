// UpdateSoftwareViewController: the panel that shows the bank's download of the packets and its update
// run.

#include "screens/update/UpdateSoftwareViewController.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/ChosenSubject.h"
#include "app/VDViewControllerFactory.h"
#include "bank/PacketType.h"
#include "librarys/http/HTTPRequest.h"
#include "screens/common/FailurePresenter.h"
#include "ui/Canvas.h"
#include "ui/Path.h"
#include "ui/WeakScreen.h"

namespace {

// Writes one double through `pattern` into a 128-byte buffer, so longer results are cut short. For
// example, format("总共  %.2f MB", 3.0) gives "总共  3.00 MB".
std::string format(const char* pattern, double value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

// The contents view's background: a gradient from white at the top to black at the bottom.
class GradientView : public ui::View {
 public:
  using ui::View::View;
  std::string className() const override { return "GradientView"; }
  // The gradient runs along the vertical axis of the full bounds on every draw, whatever the dirty
  // rectangle, from white at the top edge to black at the bottom.
  void draw(ui::Canvas& canvas, ui::Rect dirty) override {
    const ui::Rect b = bounds();
    canvas.drawLinearGradient({b.origin.x, b.origin.y}, {b.origin.x, b.origin.y + b.size.height},
                              {{0, ui::Color::white()}, {1, ui::Color::black()}});
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Progress bar

UpdateSoftwareViewController::ProgressView::ProgressView(ui::Rect frame) : ui::View(frame) {
  // Only the two fills in draw should show, not a background of the view's own.
  setBackgroundColor(ui::Color::clear());
}

void UpdateSoftwareViewController::ProgressView::setProgress(float progress) {
  // Out-of-range values are pinned, so 1.3 becomes 1.0 and -0.2 becomes 0.0. Because the value is
  // clamped before the comparison, repeated out-of-range updates cause no redraw.
  progress = std::clamp(progress, 0.0f, 1.0f);
  if (progress == progress_) return;
  progress_ = progress;
  setNeedsDisplay();
}

void UpdateSoftwareViewController::ProgressView::draw(ui::Canvas& canvas, ui::Rect dirty) {
  const ui::Rect b = bounds();
  canvas.setFillColor(ui::Color::lightGray());
  canvas.fillRect(b);
  canvas.setFillColor(ui::Color::rgb255(0, 122, 255));
  // The blue part is the bar's width scaled by the progress. On the 240-point bar, 0.25 fills 60
  // points from the left.
  canvas.fillRect({b.origin.x, b.origin.y, b.size.width * progress_, b.size.height});
}

// ---------------------------------------------------------------------------------------------------
// Making

UpdateSoftwareViewController::UpdateSoftwareViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

UpdateSoftwareViewController::~UpdateSoftwareViewController() = default;

void UpdateSoftwareViewController::registerScreen() {
  VDViewControllerFactory::registerScreen<UpdateSoftwareViewController>();
}

void UpdateSoftwareViewController::setUpdateUrlArray(core::Value list) {
  // Anything that is not an array becomes an empty array. viewDidLoad and the download can then
  // always take its size and index it.
  updateUrlArray_ = list.isArray() ? std::move(list) : core::Value::newArray();
}

void UpdateSoftwareViewController::setPackets(const std::vector<UpdatePacket>& packets) {
  core::Value list = core::Value::newArray();
  // Each packet becomes the same kind of dictionary the caller could pass to setUpdateUrlArray
  // directly, so both entry points end in one list.
  for (const UpdatePacket& packet : packets) list.push_back(packet.toValue());
  setUpdateUrlArray(std::move(list));
}

std::shared_ptr<NetworkQueue> UpdateSoftwareViewController::networkQueue() const {
  // Each download getter forwards to download_. download_ stays null until starDownloadr runs on a
  // loaded view, and until then these return empty values.
  return download_ ? download_->networkQueue() : nullptr;
}

std::shared_ptr<HTTPRequest> UpdateSoftwareViewController::downloadRequest() const {
  return download_ ? download_->downloadRequest() : nullptr;
}

const std::vector<std::shared_ptr<HTTPRequest>>& UpdateSoftwareViewController::downloadRequestArr() const {
  // A function-local empty vector gives a reference that stays valid when there is no download
  // yet.
  static const std::vector<std::shared_ptr<HTTPRequest>> none;
  return download_ ? download_->downloadRequestArr() : none;
}

const std::vector<std::string>& UpdateSoftwareViewController::packeTypeArr() const {
  static const std::vector<std::string> none;
  return download_ ? download_->packeTypeArr() : none;
}

double UpdateSoftwareViewController::totalSize() const { return download_ ? download_->totalSize() : 0; }

std::uint64_t UpdateSoftwareViewController::currentSize() const {
  return download_ ? download_->currentSize() : 0;
}

bool UpdateSoftwareViewController::shouldAutorotateToInterfaceOrientation(int orientation) const {
  // Only orientation value 1 is accepted; every other value is refused.
  return orientation == 1;  // portrait
}

// ---------------------------------------------------------------------------------------------------
// The panel

void UpdateSoftwareViewController::loadView() {
  auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 480});
  // The root covers the whole 320×480 screen with a translucent gray that dims what lies beneath
  // the panel.
  root->setBackgroundColor(ui::Color::gray(0, 0.4));

  // The box is centered horizontally: 25 + 270 + 25 = 320.
  contentView_ = std::make_shared<ui::View>(ui::Rect{25, 150, 270, 180});
  contentView_->setBackgroundColor(ui::Color::white());
  root->addSubview(contentView_);

  titleLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 12, 250, 24}, "正在下载更新");
  titleLabel_->setFont(ui::Font::boldSystem(17));
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  contentView_->addSubview(titleLabel_);

  processView_ = std::make_shared<ProgressView>(ui::Rect{15, 50, 240, 10});
  contentView_->addSubview(processView_);

  lblCurrentBytes_ = std::make_shared<ui::Label>(ui::Rect{15, 68, 120, 20});
  lblTotalBytes_ = std::make_shared<ui::Label>(ui::Rect{135, 68, 120, 20});
  lblDownloadSpeed_ = std::make_shared<ui::Label>(ui::Rect{15, 92, 120, 20});
  lblRemainingTime_ = std::make_shared<ui::Label>(ui::Rect{135, 92, 120, 20});
  for (const auto& label : {lblCurrentBytes_, lblTotalBytes_, lblDownloadSpeed_, lblRemainingTime_}) {
    label->setFont(ui::Font::system(13));
    contentView_->addSubview(label);
  }
  lblTotalBytes_->setTextAlignment(ui::TextAlignment::Right);
  lblRemainingTime_->setTextAlignment(ui::TextAlignment::Right);

  down_btn_ = ui::Button::buttonWithType(ui::ButtonType::RoundedRect, ui::Rect{85, 128, 100, 36});
  down_btn_->setTitle("停止下载");
  // The button's target holds the panel only weakly. The panel's lifetime is decided by
  // keepAlive_, not by its own button.
  const auto weak = ui::weakScreen(*this);
  down_btn_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->cancelClick();
  });
  contentView_->addSubview(down_btn_);

  setView(root);
}

void UpdateSoftwareViewController::viewDidLoad() {
  // 1. The labels: a list that is exactly one application package shows the install texts.
  const std::size_t count = updateUrlArray_.size();
  for (std::size_t i = 0; i < count; ++i) {
    const int type = static_cast<int>(updateUrlArray_[i]["packe_type"].toInt());
    // The flag is rewritten on every item, so only the last item counts. It can be false only for
    // a one-item list whose item is an application package. A two-item list holding an application
    // package keeps the download texts.
    isHaveUpdateLibraryVersion_ = !(type == kPacketTypeApplication && count == 1);
    if (isHaveUpdateLibraryVersion_) {
      if (count == 1 && type == kPacketTypeNewBank) titleLabel_->setText("题库下载");
    } else {
      lblCurrentBytes_->setHidden(true);
      lblDownloadSpeed_->setHidden(true);
      lblRemainingTime_->setHidden(true);
      titleLabel_->setText("正在安装，请稍等");
      lblTotalBytes_->setText("已完成：  ");
      down_btn_->setTitle("停止安装");
    }
  }
  // 2. A mandatory update cannot be stopped.
  if (status_ == kMandatoryUpdateStatus) {
    // Both touches and the enabled state are turned off, so the button looks disabled as well as
    // ignoring taps.
    down_btn_->setUserInteractionEnabled(false);
    down_btn_->setEnabled(false);
  }
  // 3. (The download's lists start empty with it.)
  // 4. Rounded corners and the gradient at the bottom of the contents view.
  contentView_->layer().setCornerRadius(kCornerRadius);
  contentView_->setClipsToBounds(true);
  auto gradient = std::make_shared<GradientView>(contentView_->bounds());
  // Index 0 puts the gradient behind the title, labels and button that were added earlier.
  contentView_->insertSubview(gradient, 0);

  // The panel works on until it closes, whoever else holds it.
  keepAlive_ = std::static_pointer_cast<UpdateSoftwareViewController>(shared_from_this());

  // The directories of this download and its run (taken once, on the main thread).
  const AppPaths subjectPaths = context_->paths();
  paths_.bank = subjectPaths.bankPaths();
  paths_.appName = context_->subject().productChoice;
  paths_.subject = subjectPaths.subject();
  paths_.updateDirectory = subjectPaths.downloadCacheDirectoryUpdate();
  paths_.softwareDirectory = AppPaths::downloadSoftware();
  paths_.dbDirectory = AppPaths::dbSavePath();
  paths_.dbImagePacketDirectory = paths_.updateDirectory + "/DBImagePacket";
  // With an unusable subject name, cacheDirectory and imageDirectory stay empty and the run gets
  // no such folders.
  if (ChosenSubject::isUsableSubjectName(paths_.subject)) {
    // Without a subject these would be the parents of every subject's folders: the run touches neither.
    paths_.cacheDirectory = AppPaths::getDirectory("/downloadCache/" + paths_.subject);
    paths_.imageDirectory = AppPaths::getDirectory("/imgcache/" + paths_.subject);
  }

  // 5. The download.
  starDownloadr();
}

// ---------------------------------------------------------------------------------------------------
// Download

void UpdateSoftwareViewController::starDownloadr() {
  // The download belongs to a loaded panel: loading it starts the download.
  if (!isViewLoaded()) {
    // Loading the view runs viewDidLoad, which calls starDownloadr again with the view loaded.
    // Returning here keeps this call from starting a second download.
    view();
    return;
  }
  // A download already made is stopped before it is replaced, so two queues never report to the
  // same panel.
  if (download_) download_->stop();
  download_ = PacketDownload::make(updateUrlArray_, paths_.updateDirectory, paths_.softwareDirectory);
  download_->setDelegate(weakAs<PacketDownloadDelegate>());
  download_->setBandwidthSource(bandwidthSource_);
  // The counter holds the app context weakly. Chunks that arrive after the context is gone are
  // simply not counted.
  download_->setTrafficCounter([context = std::weak_ptr<AppContext>(context_)](std::int64_t bytes) {
    if (const auto app = context.lock()) app->countTraffic(bytes);
  });
  // A true result means the packets are on their way; the rest then arrives through the delegate
  // calls below.
  if (download_->starDownloadr()) return;

  // Nothing to download: every file is already complete, or the list is empty.
  titleLabel_->setText("下载完毕");
  down_btn_->setUserInteractionEnabled(false);
  lblTotalBytes_->setText("已完成：100%");
  processView_->setProgress(1.0f);
  startUpdateRun();
}

void UpdateSoftwareViewController::packetDownloadTotalSizeChanged(double totalSize) {
  // Bytes are shown as megabytes with two decimals: 5242880 bytes gives "总共  5.00 MB". In install
  // mode the label keeps "已完成" instead.
  if (isHaveUpdateLibraryVersion_) lblTotalBytes_->setText(format("总共  %.2f MB", totalSize / 1024 / 1024));
}

void UpdateSoftwareViewController::packetDownloadProgressed(double progress, double totalSize,
                                                            std::uint64_t currentSize,
                                                            unsigned long bytesPerSecond) {
  // Progress that arrives after a stop is ignored, so a closed panel does not change.
  if (stopped_) return;
  processView_->setProgress(static_cast<float>(progress));
  if (isHaveUpdateLibraryVersion_) {
    // Progress is shown as a percentage with two decimals: 0.4567 becomes "已下载  45.67%".
    lblCurrentBytes_->setText(format("已下载  %.2f%%", progress * 100));
  } else {
    lblTotalBytes_->setText(format("已完成  %.2f%%", progress * 100));
  }
  // Without a measured bandwidth the speed and the remaining time stay as they were.
  if (bytesPerSecond == 0) return;
  // Example: 512000 B/s is 500 KB, giving "速度  500KB/S".
  lblDownloadSpeed_->setText(speedText(static_cast<double>(bytesPerSecond)));
  lblRemainingTime_->setText(
      remainingTimeText(totalSize, static_cast<double>(currentSize), static_cast<double>(bytesPerSecond)));
}

void UpdateSoftwareViewController::packetDownloadFailed() { stopDownload(); }

void UpdateSoftwareViewController::cancelClick() { stopDownload(); }

void UpdateSoftwareViewController::stopDownload() {
  // A second stop does nothing. Once the update run has begun, neither the button nor a late
  // failure can stop the panel.
  if (stopped_ || run_) return;
  stopped_ = true;
  // The local copy keeps the panel alive through closePanel and the reset of keepAlive_ below,
  // until this call returns.
  auto self = keepAlive_;  // alive to the end of this call
  // Cancels every download; their partial ".temp" files stay for the next run.
  if (download_) download_->stop();
  // The block is copied before it is called, so the call works on its own copy even if the block
  // clears stopBlock_.
  if (StopBlock block = stopBlock_) block();
  closePanel();
  keepAlive_.reset();
}

void UpdateSoftwareViewController::closePanel() {
  // viewIfLoaded never loads a view just to remove it.
  if (auto* v = viewIfLoaded()) v->removeFromSuperview();
}

std::string UpdateSoftwareViewController::speedText(double bytesPerSecond) {
  const double kB = bytesPerSecond / 1024;
  // Below 1024 KB/s the speed is shown in kilobytes; otherwise in megabytes. For example, 3145728
  // B/s is 3072 KB, giving "速度  3MB/S".
  if (kB < 1024) return format("速度  %.0fKB/S", kB);
  return format("速度  %.0fMB/S", kB / 1024);
}

std::string UpdateSoftwareViewController::remainingTimeText(double totalSize, double currentSize,
                                                            double bytesPerSecond) {
  // A zero or negative bandwidth gives an empty text instead of a division by zero.
  if (bytesPerSecond <= 0) return {};
  // Downloaded bytes beyond the total count as zero remaining. Example: 10 MB total, 4 MB done, at
  // 102400 B/s, leaves 61.44 s, which is 1.024 minutes and gives "剩余  1分钟". A remainder of 30 s
  // gives "剩余  30秒".
  const double minutes = std::max(0.0, totalSize - currentSize) / bytesPerSecond / 60;
  if (minutes < 1) return format("剩余  %.0f秒", minutes * 60);
  return format("剩余  %.0f分钟", minutes);
}

void UpdateSoftwareViewController::packetDownloadFinished() {
  // A download that ends after a stop starts no run.
  if (stopped_) return;
  updateUI();
  // The run removes the download directories itself when it ends; nothing is cleaned up here, since
  // the run reads the packets.
  startUpdateRun();
}

void UpdateSoftwareViewController::updateUI() {
  const std::vector<std::string>& types = packeTypeArr();
  const bool installing =
      std::find(types.begin(), types.end(), std::to_string(kPacketTypeApplication)) != types.end();
  titleLabel_->setText(installing ? "正在安装，即将退出..." : "下载完毕，正在更新...");
}

// ---------------------------------------------------------------------------------------------------
// The update run

void UpdateSoftwareViewController::startUpdateRun() {
  // The empty-download path and the finished-download path both lead here, but the run starts only
  // once.
  if (run_) return;
  // The panel stays alive until the run's end has reached it (updateRunDidFinish); the run itself holds
  // nothing of the panel but its delegate, weakly.
  if (!keepAlive_) keepAlive_ = std::static_pointer_cast<UpdateSoftwareViewController>(shared_from_this());
  // The run gets the paths captured in viewDidLoad, the installer, the completion block and the
  // context's counter of failed statements.
  run_ = UpdateRun::make(paths_, installer_, completeBlock_, context_->bankLocation().sqlErrorOccurred);
  run_->setDelegate(weakAs<UpdateRunDelegate>());
  run_->start(updateUrlArray_);
}

void UpdateSoftwareViewController::updateRunDidStart() {
  // The stop button takes no more touches.
  if (!down_btn_) return;
  down_btn_->setUserInteractionEnabled(false);
  down_btn_->setSelected(false);
}

void UpdateSoftwareViewController::updateRunStepFailed(const std::string& message) {
  createAlert(message);
  // The view is removed, but keepAlive_ still holds the panel until the run reports its end.
  closePanel();
}

// A failed installation shows an alert but leaves the panel open.
void UpdateSoftwareViewController::updateRunInstallFailed(const std::string& message) { createAlert(message); }

void UpdateSoftwareViewController::updateRunDidFinish(bool success) {
  // The view is closed first, while the panel is certainly still alive. Letting go of keepAlive_
  // last may destroy the panel when nothing else holds it.
  closePanel();
  runFinished_ = true;
  keepAlive_.reset();
}

void UpdateSoftwareViewController::createAlert(const std::string& message) {
  // The run reports from its worker, so the alert is shown through the presenter's any-thread path
  // with the fixed title "提示" and the one button "确定".
  FailurePresenter::alertFromAnyThread("提示", message, "确定");
}
