/*
 * Shows and edits the logged-in user's personal data: account, nick name, sex and region in a
 * four-row table under an avatar with its own change button. Each edit (an alert for the nick
 * name, an action sheet for sex, a region picker) records a pending value in nickName_, isfemale_
 * or address_, and submitUpdate sends the pending fields through a Center; didSetPersonalDetails
 * updates the labels and drops the pending values. A new nick name is first checked by
 * User::checkNewUsername. The avatar comes from a file on the device or from the server; a picked
 * picture is saved on a worker, shown and uploaded by a form request.
 */
#include "screens/account/PersonalDataViewController.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/AvatarFile.h"
#include "app/Session.h"
#include "app/VDHelper.h"
#include "librarys/json/JsonParser.h"
#include "librarys/json/JsonWriter.h"
#include "platform/core/Bundle.h"
#include "platform/core/Text.h"
#include "platform/core/URL.h"
#include "platform/runloop/TaskAndReply.h"
#include "screens/account/AccountShared.h"
#include "screens/common/FailurePresenter.h"
#include "service/ServerConfig.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationItem.h"
#include "ui/TableViewCell.h"
#include "ui/WeakScreen.h"
#include "util/VDValidateHelper.h"

namespace {

// Height kept above the table for the avatar title, picture and change button.
constexpr double kDataHeaderHeight = 150;
// Seconds taken by the avatar zoom animation.
constexpr double kZoomDuration = 1.0;
constexpr const char* kSaveFailed = "头像保存失败";

// Takes the female flag; callers derive it as the negation of the record's "Sex", so a false "Sex"
// shows 女.
std::string sexText(bool female) { return female ? "女" : "男"; }

}  // namespace

PersonalDataViewController::PersonalDataViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

// Counts ASCII units as half and others as whole, rounding up: "ab中" gives 1+1+2=4, then
// (4+1)/2=2; "abc" gives (3+1)/2=2.
unsigned PersonalDataViewController::unicodeLengthOfString(std::string_view text) {
  unsigned sum = 0;
  for (char16_t unit : core::toUtf16(text)) sum += unit > 127 ? 2 : 1;
  return (sum + 1) / 2;
}

std::string PersonalDataViewController::shownNickName(const std::string& nickName) {
  // A blank nick name shows kEmptyNickName instead of an empty label.
  return nickName.empty() ? kEmptyNickName : nickName;
}

core::Value PersonalDataViewController::userInfo() const {
  const Session* session = context_->session();
  const std::optional<SessionUser> user = session ? session->user() : std::nullopt;
  // Without a session or user this is an empty Value, so every field read from it comes out empty
  // or false.
  return user ? user->record : core::Value();
}

ui::Button* PersonalDataViewController::editButton(int tag) const {
  // Tags 1 to 3 map to editButtons_[0] to [2]; any other tag gives null.
  return tag >= 1 && tag <= 3 ? editButtons_[tag - 1].get() : nullptr;
}

// ---- view ----

void PersonalDataViewController::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::rgb255(240, 240, 240));
  // Every control target below captures this weak handle, so taps after the screen is gone do
  // nothing.
  const auto w = ui::weakScreen(*this);
  auto self = [w] { return w.lock(); };

  auto title = std::make_shared<ui::Label>(ui::Rect(20, 15, 80, 24), "头像");
  title->setFont(ui::Font::system(16));
  root->addSubview(title);
  avatarButton_ = std::make_shared<ui::Button>(ui::Rect(130, 70, 110, 34));
  avatarButton_->setTitle("更换头像");
  avatarButton_->setTitleColor(ui::Color::rgb255(30, 90, 170));
  avatarButton_->addTarget(ui::ControlEvent::TouchUpInside, [self](ui::Control&) {
    if (auto s = self()) s->selectImageClick();
  });
  root->addSubview(avatarButton_);

  tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, kDataHeaderHeight, root->bounds().size.width,
                                                        root->bounds().size.height - kDataHeaderHeight));
  tableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  tableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  root->addSubview(tableView_);

  auto value = [] {
    auto l = std::make_shared<ui::Label>(ui::Rect(80, 7, 165, 30));
    l->setFont(ui::Font::system(16));
    return l;
  };
  account_Lab_ = value();
  lab_nicheng_ = value();
  lab_sex_ = value();
  lab_region_ = value();
  // The edit buttons carry tags 1 to 3, equal to the table rows they are placed in (nick name,
  // sex, region); textAlertView dispatches on that tag.
  for (int tag = 1; tag <= 3; ++tag) {
    auto b = std::make_shared<ui::Button>(ui::Rect(250, 7, 60, 30));
    b->setTitle("修改");
    b->setTitleColor(ui::Color::rgb255(30, 90, 170));
    b->setTag(tag);
    b->addTarget(ui::ControlEvent::TouchUpInside, [self, tag](ui::Control&) {
      if (auto s = self()) s->textAlertView(tag);
    });
    editButtons_[tag - 1] = b;
  }

  // In front of the rows, so that the zoomed avatar covers them; it takes touches (touchesBegan).
  avatar_ = std::make_shared<ui::ImageView>(kAvatarFrame);
  avatar_->setUserInteractionEnabled(true);
  avatar_->setContentMode(ui::ContentMode::ScaleAspectFit);
  root->addSubview(avatar_);
  setView(root);
}

void PersonalDataViewController::viewDidLoad() {
  setTitle("个人资料");
  navigationItem().setBackBarButtonItem(ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  const core::Value info = userInfo();
  // Sex is read once here into isfemale_, the value the sex sheet and submitUpdate work from.
  isfemale_ = !info["Sex"].toBool();
  // Labels are filled before reloadData so the rows show the record when first built.
  refreshLabels();
  tableView_->reloadData();
  setImage();
}

void PersonalDataViewController::refreshLabels() {
  const core::Value info = userInfo();
  account_Lab_->setText(info["UserName"].toString());
  lab_nicheng_->setText(shownNickName(info["NickName"].toString()));
  lab_sex_->setText(sexText(!info["Sex"].toBool()));
  lab_region_->setText(info["Address"].toString());
}

std::shared_ptr<ui::TableViewCell> PersonalDataViewController::cellForRowAtIndexPath(ui::TableView&,
                                                                                     ui::IndexPath ip) {
  static const char* const kTitles[] = {"帐号", "昵称", "性别", "地区"};
  auto cell = std::make_shared<ui::TableViewCell>();
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  // Rows outside 0 to 3 get a bare cell, keeping the index into the title and label arrays in
  // range.
  if (ip.row < 0 || ip.row > 3) return cell;
  auto title = std::make_shared<ui::Label>(ui::Rect(15, 7, 60, 30), kTitles[ip.row]);
  title->setFont(ui::Font::system(16));
  ui::View& content = cell->contentView();
  content.addSubview(title);
  const std::shared_ptr<ui::Label>* values[] = {&account_Lab_, &lab_nicheng_, &lab_sex_, &lab_region_};
  content.addSubview(*values[ip.row]);
  // Row 0, the account, gets no edit button; row n gets editButtons_[n-1], whose tag is n.
  if (ip.row > 0) content.addSubview(editButtons_[ip.row - 1]);
  return cell;
}

void PersonalDataViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath ip) {
  tableView.deselectRowAtIndexPath(ip, false);
  hidekeyboard();
}

void PersonalDataViewController::hidekeyboard() {
  // Does nothing before the view is loaded, so it never forces loadView.
  if (ui::View* root = viewIfLoaded()) root->endEditing(true);
}

void PersonalDataViewController::showAlertView(const std::string& message) {
  FailurePresenter::notice(message, core::localized("OK"));
}

void PersonalDataViewController::setEditButtonsEnabled(bool enabled) {
  avatarButton_->setUserInteractionEnabled(enabled);
  editButtons_[0]->setUserInteractionEnabled(enabled);
  editButtons_[1]->setUserInteractionEnabled(enabled);
}

// ---- editing ----

void PersonalDataViewController::textAlertView(int tag) {
  // textOrder_ records which edit is open, so the alert's reply handler acts only for a nick name
  // edit.
  if (tag == kNickNameTag) {
    textOrder_ = 1;
    auto alert = std::make_shared<ui::AlertView>("昵称修改", "", weakAs<ui::AlertViewDelegate>(),
                                                 std::optional<std::string>("取消"),
                                                 std::vector<std::string>{"修改"});
    // Text input prefilled with the shown nick name, which is kEmptyNickName when the record has
    // none.
    alert->setAlertViewStyle(ui::AlertView::Style::PlainTextInput);
    if (ui::TextField* field = alert->textFieldAtIndex(0)) {
      field->setKeyboardType(ui::KeyboardType::Default);
      field->setText(lab_nicheng_->text());
    }
    alert->show();
  } else if (tag == kSexTag) {
    textOrder_ = 2;
    auto sheet = std::make_shared<ui::ActionSheet>(std::nullopt, weakAs<ui::ActionSheetDelegate>(),
                                                   std::optional<std::string>("取消"), std::nullopt,
                                                   std::vector<std::string>{"男", "女"});
    sheet->setTag(kSexSheetTag);
    sheet->showInView(*tableView_);
  } else if (tag == kRegionTag) {
    textOrder_ = 3;
    loadRegionView();
  }
}

void PersonalDataViewController::clickedButtonAtIndex(ui::AlertView& alert, int index) {
  // Only the second button, 修改, goes on; 取消 is index 0.
  if (textOrder_ != 1 || index != 1) return;
  ui::TextField* field = alert.textFieldAtIndex(0);
  const std::string entry = field ? field->text() : std::string();
  if (entry.empty()) {
    showAlertView(kNickLength);
    return;
  }
  // A leading ASCII digit is refused before the length rule, e.g. "9abc" gets kNickDigit.
  if (entry[0] >= '0' && entry[0] <= '9') {
    showAlertView(kNickDigit);
    return;
  }
  const unsigned length = unicodeLengthOfString(entry);
  // Length in unicodeLengthOfString units: "a" is 1 and refused, "中文" is 2 and passes, eleven
  // Chinese characters are 11 and refused.
  if (length < 2 || length > 10) {
    showAlertView(kNickLength);
    return;
  }
  if (!isValidateChar(entry)) {
    showAlertView(kNickIllegal);
    return;
  }
  // An unchanged name sends nothing and shows no message.
  if (entry == lab_nicheng_->text()) return;
  nickName_ = entry;
  userBll_ = std::make_shared<User>(context_->services());
  userBll_->delegate = weakAs<UserDelegate>();
  // The name is checked first; the reply reaches didCheckNewUsername, which sends the update.
  userBll_->checkNewUsername(entry, "NickName");
}

void PersonalDataViewController::didCheckNewUsername(bool ok, const core::Value& json) {
  isUsable_ = ok;
  if (ok) {
    // nickName_ is still set here, so the update carries it.
    submitUpdate();
    return;
  }
  // The refused name is not kept: a later change of another field must not send it.
  nickName_.reset();
  showAlertView(replyMessage(json));
}

void PersonalDataViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, int index) {
  if (sheet.tag() == kSexSheetTag) {
    if (index == 0)
      isfemale_ = false;
    else if (index == 1)
      isfemale_ = true;
    else
      return;  // cancel
    // Sent only when the choice differs from the shown sex; with no nick name or region pending,
    // submitUpdate then sends only "Sex".
    if (isfemale_ != (lab_sex_->text() == "女")) submitUpdate();
    return;
  }
  if (sheet.tag() != kAvatarSheetTag) return;
  std::optional<ui::ImagePickerSourceType> source;
  // With a camera the sheet lists 拍照 then 从相册选择, so index 0 is the camera and 1 the library;
  // without one only index 0, 从相册选择, exists and opens the saved photos album.
  if (ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera)) {
    if (index == 0) source = ui::ImagePickerSourceType::Camera;
    if (index == 1) source = ui::ImagePickerSourceType::PhotoLibrary;
  } else if (index == 0) {
    source = ui::ImagePickerSourceType::SavedPhotosAlbum;
  }
  // Cancel or any other index gives no source and nothing is presented.
  if (!source) return;
  auto picker = std::make_shared<ui::ImagePickerController>();
  picker->setDelegate(weakAs<ui::ImagePickerControllerDelegate>());
  // Editing is allowed so that pickerDismissed can use the edited image.
  picker->setAllowsEditing(true);
  picker->setSourceType(*source);
  presentViewController(picker, true);
}

// ---- region ----

void PersonalDataViewController::loadRegionView() {
  // A picker already on screen is not opened a second time.
  if (regionView_ && regionView_->superview()) return;  // already open
  // The city list is loaded again on every opening; if it cannot be loaded the picker has no rows.
  regionSource_ = std::make_shared<CityPickerSource>(CityPickerSource::loadCityList().value_or(
      std::vector<CityListProvince>{}));
  regionView_ = RegionView::loadFromInterface();
  const ui::Rect bounds = view().bounds();
  // Placed along the bottom edge of the root view.
  regionView_->setFrame(ui::Rect(0, bounds.size.height - RegionView::kHeight, RegionView::kWidth,
                                 RegionView::kHeight));
  regionView_->pickerView()->setDataSource(weakAs<RegionPickerViewDataSource>());
  regionView_->pickerView()->setDelegate(weakAs<RegionPickerViewDelegate>());
  regionView_->setDelegate(weakAs<RegionViewDelegate>());
  // Scrolling and the buttons set by setEditButtonsEnabled are turned off while the picker is up
  // and back on in didCancelPicker.
  tableView_->setScrollEnabled(false);
  setEditButtonsEnabled(false);
  view().addSubview(regionView_);
}

int PersonalDataViewController::numberOfComponentsInPickerView(RegionPickerView& picker) {
  // Picker calls are forwarded to regionSource_; with none the picker is empty.
  return regionSource_ ? regionSource_->numberOfComponentsInPickerView(picker) : 0;
}

int PersonalDataViewController::numberOfRowsInComponent(RegionPickerView& picker, int component) {
  return regionSource_ ? regionSource_->numberOfRowsInComponent(picker, component) : 0;
}

std::string PersonalDataViewController::titleForRow(RegionPickerView& picker, int row, int component) {
  return regionSource_ ? regionSource_->titleForRow(picker, row, component) : "";
}

void PersonalDataViewController::didSelectRow(RegionPickerView& picker, int row, int component) {
  if (regionSource_) regionSource_->didSelectRow(picker, row, component);
}

void PersonalDataViewController::didCancelPicker(int tag) {
  setEditButtonsEnabled(true);
  tableView_->setScrollEnabled(true);
  if (!regionSource_) return;
  const std::string text = regionSource_->regionText();
  // The cancel tag, or a region equal to the shown one, closes the picker without sending.
  if (text == lab_region_->text() || tag == RegionView::kCancelTag) return;
  address_ = text;
  submitUpdate();
}

// ---- sending ----

void PersonalDataViewController::submitUpdate() {
  AppShell* app = context_->shell();
  // Without a shell nothing is sent.
  if (!app) return;
  if (!app->isReachable()) {
    // Nothing goes out: the pending change is dropped with it.
    nickName_.reset();
    address_.reset();
    FailurePresenter::offline(*context_);
    return;
  }
  // A new Center per update, kept in a member until its reply.
  centerBll_ = std::make_shared<Center>(context_->services());
  centerBll_->delegate = weakAs<CenterDelegate>();
  core::Value body = core::Value::dictionary();
  if (nickName_) body.set("NickName", *nickName_);
  if (address_) body.set("Address", *address_);
  // Sex goes only into an update with neither nick name nor region, e.g. {"Sex":0} after choosing
  // 女.
  if (!nickName_ && !address_) body.set("Sex", isfemale_ ? 0 : 1);
  // If the body cannot be written as JSON, "{}" is sent.
  centerBll_->setPersonalDetails(JSONRepresentation(body).value_or("{}"));
}

void PersonalDataViewController::didSetPersonalDetails(bool ok, const core::Value& json) {
  if (ok) {
    showAlertView(kChanged);
    // The changes are applied to a copy of the record only to compute the labels; the new values
    // show in the labels.
    core::Value info = userInfo();
    if (info.isDictionary()) {
      if (nickName_) info.set("NickName", *nickName_);
      // Written as the string "0" or "1", 0 for female as in the request.
      info.set("Sex", isfemale_ ? "0" : "1");
      if (address_) info.set("Address", *address_);
    }
    lab_nicheng_->setText(shownNickName(info["NickName"].toString()));
    lab_sex_->setText(sexText(isfemale_));
    lab_region_->setText(info["Address"].toString());
  } else {
    showAlertView(replyMessage(json));
  }
  // Pending values are dropped after either outcome, so the next update carries only its own
  // change.
  nickName_.reset();
  address_.reset();
}

// ---- avatar ----

void PersonalDataViewController::setImage() {
  // A saved avatar file on the device wins and no request is made.
  if (auto file = AvatarFile::existing(userInfo())) {
    avatar_->setImage(ui::Image::withContentsOfFile(*file));
    return;
  }
  // No avatar on the device: the server's, shown and not kept.
  const std::string url = AvatarFile::downloadURL(*context_->services(), userInfo()["ID"].toString());
  // No URL for this user means no download and the avatar stays as it is.
  if (url.empty()) return;
  // The download runs on the global queue; the reply runs on this screen only if it still exists.
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(*this),
      [services = context_->services(), url] { return AvatarFile::download(*services, url); },
      [](PersonalDataViewController& self, std::optional<std::string> bytes) {
        // A picture the user chose meanwhile stays.
        if (!bytes || !self.avatar_ || self.avatar_->tag() == kAvatarTag) return;
        // Bytes that do not decode to an image leave the current picture.
        if (auto image = ui::Image::withData(std::move(*bytes))) self.avatar_->setImage(image);
      });
}

void PersonalDataViewController::selectImageClick() {
  const bool camera = ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera);
  std::vector<std::string> buttons;
  if (camera) buttons.push_back("拍照");
  buttons.push_back("从相册选择");
  auto sheet = std::make_shared<ui::ActionSheet>(std::optional<std::string>("选择"),
                                                 weakAs<ui::ActionSheetDelegate>(),
                                                 std::optional<std::string>("取消"), std::nullopt, buttons);
  sheet->setTag(kAvatarSheetTag);
  sheet->showInView(*tableView_);
}

void PersonalDataViewController::didFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                               const ui::PickedImage& info) {
  const auto w = ui::weakScreen(*this);
  picker.dismissViewController(true, [w, info] {
    if (auto self = w.lock()) self->pickerDismissed(info);
  });
}

void PersonalDataViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
  picker.dismissViewController(true);
}

void PersonalDataViewController::pickerDismissed(const ui::PickedImage& info) {
  // A picture with no edited image or no data shows kUnreadablePicture and is neither saved nor
  // uploaded.
  if (!info.editedImage || !info.editedImage->hasData()) {
    FailurePresenter::toast(kUnreadablePicture);
    return;
  }
  const std::string name = userInfo()["UserName"].toString();
  // The picture is encoded and written on a worker; the screen shows and uploads it when it is there.
  const std::string path = AvatarFile::path(name);
  // The bytes are copied into the task, so the worker does not read the picker's data; the reply
  // gets the path computed here.
  rl::postTaskAndReply(
      rl::DispatchQueue::global(),
      std::weak_ptr<PersonalDataViewController>(
          std::static_pointer_cast<PersonalDataViewController>(shared_from_this())),
      [bytes = std::string(info.editedImage->data()), name] { return AvatarFile::save(bytes, name); },
      [path](PersonalDataViewController& self, bool saved) { self.avatarSaved(saved, path); });
}

void PersonalDataViewController::avatarSaved(bool saved, const std::string& path) {
  if (!saved) {
    FailurePresenter::toast(kSaveFailed);
    return;
  }
  // Reset so that the next touch on the new picture zooms it to full screen.
  isFullScreen_ = false;
  avatar_->setImage(ui::Image::withContentsOfFile(path));
  // kAvatarTag marks a picture the user chose; a server download finishing later checks it and
  // leaves the picture alone.
  avatar_->setTag(kAvatarTag);
  // Uploaded from the saved file, not from memory.
  asynchronousUpload(path);
}

void PersonalDataViewController::asynchronousUpload(const std::string& path) {
  uploadRequest_ =
      FormDataRequest::requestWithURL(core::URL::parse(context_->server().mainURL("1.0/json/user/SetPhoto")));
  // A URL that cannot make a request counts as a failed upload.
  if (!uploadRequest_) {
    headPortraitFail();
    return;
  }
  uploadRequest_->setRequestMethod("POST");
  uploadRequest_->appendPostDataFromFile(path);
  const auto w = ui::weakScreen(*this);
  // The completion block holds the request weakly, since the request itself stores that block.
  std::weak_ptr<FormDataRequest> request = uploadRequest_;
  auto fail = [w] {
    if (auto self = w.lock()) self->headPortraitFail();
  };
  uploadRequest_->setFailedBlock(fail);
  // The upload's answer is not read for a yes: it failed only when the server says so, by an error status
  // (a page of a failing server) or by a reply whose "Body" is false.
  uploadRequest_->setCompletionBlock([request, fail] {
    auto r = request.lock();
    if (!r) return;
    const core::Value reply = JSONValue(r->responseData());
    // Example: {"Body":false} counts as refused; {"Body":true}, a reply that is not JSON or one
    // without a boolean "Body" counts as done when the status is below 400.
    const bool refused = reply.isDictionary() && reply["Body"].isBool() && !reply["Body"].toBool();
    if (r->responseStatusCode() >= 400 || refused) fail();
  });
  uploadRequest_->startAsynchronous();
}

void PersonalDataViewController::headPortraitFail() {
  // No toast once the view is gone.
  if (!isViewLoaded()) return;
  FailurePresenter::toast(view(), kUploadFailed);
}

void PersonalDataViewController::touchesBegan(const ui::TouchSet& touches) {
  if (touches.empty() || !avatar_) return;
  // The flag flips on each touch set and picks the next target frame.
  isFullScreen_ = !isFullScreen_;
  const ui::Point p = touches.front().locationInView(&view());
  // Only a touch inside the avatar's current frame animates it.
  if (!avatar_->frame().contains(p)) return;
  const ui::Rect target = isFullScreen_ ? kAvatarFullScreen : kAvatarFrame;
  auto avatar = avatar_;
  // The image view is held by its shared pointer inside the animation block.
  ui::View::animate(kZoomDuration, [avatar, target] { avatar->setFrame(target); });
}
