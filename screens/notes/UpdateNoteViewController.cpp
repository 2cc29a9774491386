/*
 * Builds and drives the note-editing sheet. loadView lays a dimmed full-window backdrop with a
 * panel holding a title, the text view and cancel and save buttons, each bound to this controller
 * through whileAlive. updateNote checks the text and hands a JSON body to a fresh MyNote, whose
 * reply comes back through didSetUserNoteByID. Only a success updates noteStr_ and the session's
 * "noteText", runs the completion block and closes. close takes the view off the window's
 * overlays, or off its superview when it has no window.
 */
#include "screens/notes/UpdateNoteViewController.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/Session.h"
#include "app/VDHelper.h"
#include "librarys/json/JsonWriter.h"
#include "screens/common/FailurePresenter.h"
#include "ui/Label.h"
#include "ui/WeakScreen.h"
#include "ui/Window.h"

namespace {

const ui::Color kBorderOrange = ui::Color::orange();

std::shared_ptr<ui::Button> sheetButton(const std::string& title, ui::Rect frame) {
  auto button = std::make_shared<ui::Button>(frame);
  button->setTitle(title);
  button->setTitleColor(ui::Color::white());
  button->setBackgroundColor(ui::Color::rgb255(67, 67, 67));
  button->layer().setCornerRadius(4);
  return button;
}

}  // namespace

UpdateNoteViewController::UpdateNoteViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void UpdateNoteViewController::loadView() {
  // The sheet covers the whole window: a dimmed backdrop with the editing panel near the top, so that
  // the keyboard leaves it in view.
  ui::Rect frame(0, 0, 320, 480);
  // 320x480 is used only when there is no shell or no window; otherwise the sheet matches the
  // window's bounds.
  if (AppShell* app = context_->shell(); app && app->window()) frame = app->window()->bounds();
  auto backdrop = std::make_shared<ui::View>(frame);
  backdrop->setBackgroundColor(ui::Color::black().withAlpha(0.4));
  setView(backdrop);

  panel_ = std::make_shared<ui::View>(ui::Rect(10, 60, 300, 220));
  panel_->setBackgroundColor(ui::Color::white());
  panel_->layer().setCornerRadius(8);
  backdrop->addSubview(panel_);

  auto title = std::make_shared<ui::Label>(ui::Rect(10, 10, 280, 24), kTitle);
  title->setFont(ui::Font::boldSystem(17));
  title->setTextAlignment(ui::TextAlignment::Center);
  panel_->addSubview(title);

  noteTextView_ = std::make_shared<ui::TextView>(ui::Rect(10, 44, 280, 120));
  noteTextView_->setFont(ui::Font::named("Helvetica", 15));
  panel_->addSubview(noteTextView_);

  auto cancel = sheetButton(kCancelTitle, ui::Rect(10, 174, 135, 36));
  cancel->addTarget(
      ui::ControlEvent::TouchUpInside,
      ui::whileAlive(*this, [](UpdateNoteViewController& self, ui::Control&) { self.cancelBtn(); }));
  panel_->addSubview(cancel);
  auto save = sheetButton(kSaveTitle, ui::Rect(155, 174, 135, 36));
  save->addTarget(
      ui::ControlEvent::TouchUpInside,
      ui::whileAlive(*this, [](UpdateNoteViewController& self, ui::Control&) { self.updateNote(); }));
  panel_->addSubview(save);

  // A tap outside the text and the buttons ends editing: a plain button fills the back of the backdrop
  // and of the panel.
  for (ui::View* v : {backdrop.get(), panel_.get()}) {
    auto background = std::make_shared<ui::Button>(v->bounds());
    background->addTarget(
        ui::ControlEvent::TouchUpInside,
        ui::whileAlive(*this, [](UpdateNoteViewController& self, ui::Control&) { self.hidekeyboard(); }));
    // Index 0 puts each background button behind every other subview, so it gets only the taps
    // that miss the text view and the buttons.
    v->insertSubview(background, 0);
  }
}

void UpdateNoteViewController::viewDidLoad() {
  // The noteStr_ the opener set before the view loaded is copied in here; calling setNoteStr
  // afterwards does not change the shown text.
  noteTextView_->setText(noteStr_);
  noteTextView_->layer().setCornerRadius(6);
  noteTextView_->setClipsToBounds(true);
  noteTextView_->layer().setBorderColor(kBorderOrange);
  noteTextView_->layer().setBorderWidth(2);
}

void UpdateNoteViewController::viewDidAppear(bool) { noteTextView_->becomeFirstResponder(); }

void UpdateNoteViewController::showOnWindow() {
  AppShell* app = context_->shell();
  if (!app || !app->window()) return;
  app->window()->addOverlay(shared_from_this());
}

bool UpdateNoteViewController::isOpen() const {
  ui::View* v = viewIfLoaded();
  return v && v->window();
}

void UpdateNoteViewController::close() {
  ui::View* v = viewIfLoaded();
  if (!v) return;
  // keep holds this controller alive for the rest of close, since removing the overlay may drop
  // another reference to it.
  auto keep = shared_from_this();
  v->endEditing(true);
  if (ui::Window* w = v->window()) {
    w->removeOverlay(*this);
  } else {
    v->removeFromSuperview();
  }
}

void UpdateNoteViewController::updateNote() {
  const std::string text = noteTextView_->text();
  std::string withoutSpaces = text;
  // Only the space character is stripped, so a text of tabs or newlines is not treated as empty.
  std::erase(withoutSpaces, ' ');
  // Unchanged text is checked first, so an untouched note closes without a request even when it is
  // spaces only.
  if (text == noteStr_) {
    close();
    return;
  }
  if (withoutSpaces.empty()) {
    view().endEditing(true);
    FailurePresenter::toast(kEmptyToast);
    return;
  }
  core::Value note = core::Value::dictionary();
  note.set("Key", unID_);
  note.set("Value", text);
  core::Value body = core::Value::newArray();
  body.push_back(note);
  // sentText_ remembers exactly what was posted, so the reply handler stores that text even if the
  // text view changes in the meantime.
  sentText_ = text;
  // If serialising fails, the body sent is an empty array.
  setUserNoteByID(JSONRepresentation(body).value_or("[]"));
}

void UpdateNoteViewController::cancelBtn() { close(); }

void UpdateNoteViewController::hidekeyboard() { view().endEditing(true); }

void UpdateNoteViewController::setUserNoteByID(const std::string& noteJson) {
  std::int32_t question = AID_;
  // An AID_ of 0 falls back to the session's ALLTESTID entry; with no session the question stays
  // 0.
  if (question == 0) {
    if (const Session* session = context_->session())
      question = static_cast<std::int32_t>(session->entry("ALLTESTID").toInt());
  }
  // A new MyNote is made for each save, and didSetUserNoteByID releases it.
  myNoteBll_ = std::make_shared<MyNote>(context_->services(), context_->sessionEntryReader());
  myNoteBll_->delegate = weakAs<MyNoteDelegate>();
  myNoteBll_->setUserNoteByID(noteJson, question);
}

void UpdateNoteViewController::didSetUserNoteByID(bool ok, const core::Value&) {
  // keep holds the controller through the handler, because resetting myNoteBll_ and closing may
  // release other references to it.
  auto keep = shared_from_this();
  myNoteBll_.reset();
  // Saved is what the client says (a "Body" that reads as a non-zero integer: the note's id, 1, true).
  if (!ok) {
    // The typed text stays in the sheet: closing it here would throw the user's work away.
    FailurePresenter::toast(kFailedToast);
    return;
  }
  if (Session* session = context_->session()) session->setEntry("noteText", sentText_);
  noteStr_ = sentText_;
  FailurePresenter::toast(kSavedToast);
  // The completion block runs before close, while the sheet is still on the window.
  if (cacelBlock_) cacelBlock_();
  close();
}
