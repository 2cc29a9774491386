#pragma once
// SoftShareViewController ("softShare", title "软件分享"): three ways to recommend the application, one
// table row each: "通过邮件分享" (the mail composer when one can send, else a "mailto:" address for the
// mail application), "分享到新浪微博" and "分享到腾讯微博" (their web share pages). Addresses are handed to
// the application's URL opener (AppContext::openURL). After the composer: saved, sent, failed and any
// other outcome but cancelling are told in an alert titled "通过邮件分享".
//
// The mail composer is the screen's own: the desktop's (NoMailComposer, which cannot send) unless the
// screen is handed another (setMailComposer) before it is used.
//
// Main thread only (checked; the composer and the opener are used from here).

#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "screens/common/PageViewScreen.h"
#include "screens/settings/MailComposer.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class AppContext;

class SoftShareViewController : public PageViewScreen,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
 public:
  static constexpr const char* kIdentifier = "softShare";
  static constexpr const char* kTitle = "软件分享";
  static constexpr const char* kShareText =
      "我正在使用LumetrixVardoiPhone版，非常好用，快去下载体验吧，下载地址：";
  static constexpr const char* kMailSubject = "LumetrixVardoiPhone版";
  static constexpr const char* kMailAlertTitle = "通过邮件分享";

  explicit SoftShareViewController(std::shared_ptr<AppContext> context);

  std::string className() const override { return "SoftShareViewController"; }

  void loadView() override;
  void viewDidLoad() override;

  // The three share addresses, percent-escaped as they are opened.
  static std::string sinaShareURL();
  static std::string tencentShareURL();
  std::string mailtoURL() const;

  void displayComposerSheet();
  void launchMailAppOnDevice();
  void mailComposeControllerDidFinish(MailComposer::Result result);
  // The composer mail goes through; null puts the desktop's back.
  void setMailComposer(std::shared_ptr<MailComposer> composer);

  // ---- table ----
  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

  ui::TableView* shareTableView() const { return shareTableView_.get(); }
  const core::Value& softShareArray() const { return softShareArray_; }

 private:
  void insertArrayObject(const std::string& model, int sort);
  void showAlert(const std::string& message);

  std::shared_ptr<ui::TableView> shareTableView_;
  core::Value softShareArray_ = core::Value::newArray();
  std::shared_ptr<AppContext> context_;
  std::shared_ptr<MailComposer> mailComposer_ = std::make_shared<NoMailComposer>();
};
