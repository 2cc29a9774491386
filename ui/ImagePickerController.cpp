/*
 * Runs the modal picture picker: once its view has appeared, it asks the application's
 * ImagePickerService for a file and turns the answer into delegate calls. choosing_ marks an open
 * request, and every path that ends it (answer, disappearance, destruction) clears or checks that
 * flag first, so at most one outcome reaches the delegate. service_ is held only while a real
 * service is choosing, so cancelChoice() goes only to the service that was asked.
 */
#include "ui/ImagePickerController.h"

#include "platform/runloop/RunLoop.h"
#include "ui/Application.h"
#include "ui/Color.h"

namespace ui {
namespace {

// The current application's picture chooser (nullptr without an application or a chooser).
std::shared_ptr<ImagePickerService> installedService() {
  const Application* app = Application::current();
  return app ? app->imagePickerService() : nullptr;
}

}  // namespace

void ImagePickerControllerDelegate::didFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                  const PickedImage&) {
  // The default delegate ignores the picked image and only dismisses the picker.
  picker.dismissViewController(true);
}

void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController& picker) {
  picker.dismissViewController(true);
}

ImagePickerController::~ImagePickerController() {
  // A picker destroyed while the service is still choosing closes the service's dialog, so the
  // completion no longer fires.
  if (choosing_ && service_) service_->cancelChoice();
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType source) {
  auto service = installedService();
  return service && service->isSourceTypeAvailable(source);
}

void ImagePickerController::loadView() {
  // A plain black root view; the choosing itself happens in the service's own interface.
  auto root = std::make_shared<View>(defaultViewFrame());
  root->setBackgroundColor(Color::black());
  setView(root);
}

void ImagePickerController::viewDidAppear(bool) {
  // asked_ is never reset, so appearing again after a dismissal or a cancel does not ask a second
  // time.
  if (asked_) return;
  asked_ = true;
  auto service = installedService();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The completion holds a weak reference, so a service keeping it does not keep the picker alive;
  // an answer after the picker is gone is dropped.
  auto answer = [weak](std::optional<std::string> path) {
    if (auto self = std::static_pointer_cast<ImagePickerController>(weak.lock())) self->answered(std::move(path));
  };
  if (!service || !service->isSourceTypeAvailable(sourceType_)) {
    // Nothing to choose from: the picker answers as a cancel, on the next turn of the loop.
    choosing_ = true;
    rl::RunLoop::main().post([answer] { answer(std::nullopt); });
    return;
  }
  choosing_ = true;
  service_ = service;
  service->choose(sourceType_, answer);
}

// Leaving before an answer cancels the choice; a later answer, including the posted one, then
// finds choosing_ false and is ignored.
void ImagePickerController::viewWillDisappear(bool) { stopChoosing(); }

void ImagePickerController::stopChoosing() {
  if (!choosing_) return;
  choosing_ = false;
  // Moving service_ out empties it before cancelChoice() runs, so a reentrant call finds nothing
  // to cancel.
  if (auto service = std::move(service_)) service->cancelChoice();
}

void ImagePickerController::answered(std::optional<std::string> path) {
  // Guards against late or repeated answers once the choice has ended.
  if (!choosing_) return;
  choosing_ = false;
  // Cleared before the delegate runs, so a dismissal triggered from the delegate does not cancel a
  // finished choice.
  service_.reset();
  auto keep = shared_from_this();  // the delegate may dismiss (and drop) this picker
  auto delegate = delegate_.lock();
  if (!path) {
    if (delegate)
      delegate->imagePickerControllerDidCancel(*this);
    else
      dismissViewController(true);
    return;
  }
  PickedImage info;
  info.path = *path;
  // A path that cannot be read as a picture still reaches the delegate, with a null originalImage.
  info.originalImage = Image::withContentsOfFile(*path);
  // With editing allowed, the edited image is the same object as the original.
  if (allowsEditing_) info.editedImage = info.originalImage;
  if (delegate)
    delegate->didFinishPickingMediaWithInfo(*this, info);
  else
    dismissViewController(true);
}

}  // namespace ui
