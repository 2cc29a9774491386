#pragma once
// UpdateSoftwareViewController ("updateSoftware"): the download panel of question-bank and application
// updates, showing the download of the packets and the update run that applies them.
//
// The question-bank check makes it when the user accepts an update, sets the packets to fetch
// (setUpdateUrlArray: "update_list" items with "packe_type" and "packege_url"), the completion and stop
// blocks and the reply's status, and adds its view on top of the window. Loading the view starts the
// download at once. The panel keeps itself alive from then until it has closed, so the caller need not
// hold it; it removes its own view from the window when it is done or stopped.
//
// The panel shows the bank's work and asks nothing itself:
// - the download (bank/PacketDownload): every packet whose file is not complete yet, through one
//   NetworkQueue, resumable from the ".temp" files a stopped panel left. The panel shows the progress
//   over all packets, the speed and the remaining time; every received chunk is counted with the traffic
//   counter. A download that fails (also one answered with anything but a 2xx status) or the stop button
//   cancels every download, runs the stop block and closes the panel. With status 4 the stop button is
//   disabled.
// - the update run (bank/UpdateRun, on a worker, once every packet is on disk): the packets applied by
//   their PacketType. A failed step shows its failure text in an alert titled "提示" with the one button
//   "确定" and closes the panel (a failed installation only shows "安装失败"); the run goes on with the
//   other packets. At the end the completion block runs (on the run's worker) with YES only when every
//   step succeeded, and the panel closes. An empty packet list finishes at once the same way, with NO.
// The panel hands the run its paths (taken on the main thread when it loads), its installer, the
// completion block and the counter of failed statements; the bank includes nothing of the screens.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/UpdatePanel.h"
#include "bank/PacketDownload.h"
#include "bank/PacketDownloadDelegate.h"
#include "bank/UpdateRun.h"
#include "bank/UpdateRunDelegate.h"
#include "platform/core/Value.h"
#include "platform/system/Installer.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

class HTTPRequest;
class NetworkQueue;

class AppContext;

class UpdateSoftwareViewController : public ui::ViewController,
                                     public UpdatePanel,
                                     public PacketDownloadDelegate,
                                     public UpdateRunDelegate {
 public:
  using UpdatePanel::CompleteBlock;
  using UpdatePanel::kIdentifier;
  using UpdatePanel::StopBlock;

  static constexpr double kCornerRadius = 15.0;
  static constexpr int kMandatoryUpdateStatus = 4;

  // The panel's progress bar (a determinate bar filled from the left).
  class ProgressView : public ui::View {
   public:
    explicit ProgressView(ui::Rect frame = {});
    std::string className() const override { return "UpdateProgressView"; }
    float progress() const { return progress_; }
    void setProgress(float progress);  // clamped to 0...1
    void draw(ui::Canvas& canvas, ui::Rect dirty) override;

   private:
    float progress_ = 0;
  };

  explicit UpdateSoftwareViewController(std::shared_ptr<AppContext> context);
  ~UpdateSoftwareViewController() override;
  std::string className() const override { return "UpdateSoftwareViewController"; }

  // Registers this screen's creator under "updateSoftware" with the screen factory.
  static void registerScreen();

  // ---- set by the caller before the view loads ----
  core::Value updateUrlArray() const { return updateUrlArray_; }
  void setUpdateUrlArray(core::Value list) override;
  void setPackets(const std::vector<UpdatePacket>& packets) override;
  void setCompleteBlock(CompleteBlock block) override { completeBlock_ = std::move(block); }
  void setStopBlock(StopBlock block) override { stopBlock_ = std::move(block); }
  int status() const { return status_; }
  void setStatus(int status) override { status_ = status; }

  // ---- state of the download (the bank's PacketDownload; empty before the view loads) ----
  std::shared_ptr<NetworkQueue> networkQueue() const;
  // The request made for the most recent list item; null when that item needed no download.
  std::shared_ptr<HTTPRequest> downloadRequest() const;
  const std::vector<std::shared_ptr<HTTPRequest>>& downloadRequestArr() const;
  // The PacketType of every list item in list order, as decimal text.
  const std::vector<std::string>& packeTypeArr() const;
  // Sum of the total sizes the responses announced; bytes of the packets counted so far.
  double totalSize() const;
  std::uint64_t currentSize() const;
  bool isHaveUpdateLibraryVersion() const { return isHaveUpdateLibraryVersion_; }
  // The running result of the update run's steps (false before the run).
  bool upgradeDBSuccess() const { return run_ && run_->upgradeDBSuccess(); }
  core::Value systemSetting() const { return systemSetting_; }

  // Whether the panel was stopped (stop button or a failed download), whether the update run started
  // and whether it has ended (its completion block has run and the panel has closed).
  bool isStopped() const { return stopped_; }
  bool isRunStarted() const { return run_ != nullptr; }
  bool isRunFinished() const { return runFinished_; }

  // ---- outlets (null until the view is loaded) ----
  ui::View* contentView() const { return contentView_.get(); }
  ProgressView* processView() const { return processView_.get(); }
  ui::Label* titleLabel() const { return titleLabel_.get(); }
  ui::Label* lblCurrentBytes() const { return lblCurrentBytes_.get(); }
  ui::Label* lblTotalBytes() const { return lblTotalBytes_.get(); }
  ui::Label* lblRemainingTime() const { return lblRemainingTime_.get(); }
  ui::Label* lblDownloadSpeed() const { return lblDownloadSpeed_.get(); }
  ui::Button* down_btn() const { return down_btn_.get(); }

  // ---- life cycle ----
  void loadView() override;
  // Prepares the labels and the panel, then starts the download (starDownloadr).
  void viewDidLoad() override;
  // Portrait only.
  bool shouldAutorotateToInterfaceOrientation(int orientation) const;

  // ---- download ----
  // Makes the bank's download of the list and starts it; with nothing to download, shows the download
  // as complete and starts the update run.
  void starDownloadr();
  // The stop button.
  void cancelClick();
  // Shows the queue's end ("正在安装，即将退出..." when an application package is in the list, else
  // "下载完毕，正在更新...").
  void updateUI();

  // The texts of the speed and remaining-time labels for a bandwidth in bytes per second.
  static std::string speedText(double bytesPerSecond);
  static std::string remainingTimeText(double totalSize, double currentSize, double bytesPerSecond);
  // Where this panel's bandwidth comes from (default: the download's HTTP context's measure); set by
  // the owner before the view loads. An empty function restores the default.
  void setBandwidthSource(std::function<unsigned long()> source) { bandwidthSource_ = std::move(source); }
  // What installs an application package (default: the platform's installer, sys::Installer()); set by
  // the owner before the view loads.
  void setInstaller(sys::Installer installer) { installer_ = std::move(installer); }
  const sys::Installer& installer() const { return installer_; }

  // ---- update run ----
  // The run applying the packets (null before it starts) and the paths it is handed.
  const std::shared_ptr<UpdateRun>& updateRun() const { return run_; }
  const UpdateRun::Paths& runPaths() const { return paths_; }
  // An alert titled "提示" with the message and the one button "确定".
  static void createAlert(const std::string& message);

  // ---- what the bank's download and run tell the panel (main thread) ----
  void packetDownloadTotalSizeChanged(double totalSize) override;
  void packetDownloadProgressed(double progress, double totalSize, std::uint64_t currentSize,
                                unsigned long bytesPerSecond) override;
  void packetDownloadFailed() override;
  void packetDownloadFinished() override;
  void updateRunDidStart() override;
  void updateRunStepFailed(const std::string& message) override;
  void updateRunInstallFailed(const std::string& message) override;
  void updateRunDidFinish(bool success) override;

 private:
  void stopDownload();
  void startUpdateRun();
  void closePanel();

  // Set by the caller.
  core::Value updateUrlArray_ = core::Value::newArray();
  CompleteBlock completeBlock_;
  StopBlock stopBlock_;
  int status_ = 0;
  std::function<unsigned long()> bandwidthSource_;
  sys::Installer installer_;

  // The bank's work this panel shows (main thread).
  std::shared_ptr<PacketDownload> download_;
  std::shared_ptr<UpdateRun> run_;
  UpdateRun::Paths paths_;
  bool isHaveUpdateLibraryVersion_ = true;
  core::Value systemSetting_ = core::Value::newDictionary();
  bool stopped_ = false;
  bool runFinished_ = false;

  // The panel keeps itself alive while it works (the caller only adds its view to the window).
  std::shared_ptr<UpdateSoftwareViewController> keepAlive_;

  // Outlets.
  std::shared_ptr<ui::View> contentView_;
  std::shared_ptr<ProgressView> processView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Label> lblCurrentBytes_;
  std::shared_ptr<ui::Label> lblTotalBytes_;
  std::shared_ptr<ui::Label> lblRemainingTime_;
  std::shared_ptr<ui::Label> lblDownloadSpeed_;
  std::shared_ptr<ui::Button> down_btn_;
  std::shared_ptr<AppContext> context_;
};
