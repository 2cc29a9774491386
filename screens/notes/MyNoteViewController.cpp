/*
 * Builds and drives the panel for the user's own note on a question. loadView makes a fixed view
 * tree, and viewDidLoad styles it and calls initContentView, which picks the last note of json_
 * and sizes the panel to the bottom of its logo strip. Actions go through a fresh MyNote client.
 * Its replies (didSetUserNoteByID, didGetMyNote, didDeleteUserNote) update json_, the shown views
 * and the frames, and then reloadAllTableView tells the owner held weakly in allNoteVC_. Frames
 * must be set before reloadAllTableView, because it takes the panel height from logoBottom().
 * Edits and deletions also reach the current NoteUpdateContext when there is one.
 */
#include "screens/notes/MyNoteViewController.h"

#include <algorithm>
#include <set>

#include "app/AppContext.h"
#include "app/NotePageFiller.h"
#include "app/Session.h"
#include "librarys/json/JsonWriter.h"
#include "platform/core/Bundle.h"
#include "screens/common/FailurePresenter.h"
#include "screens/notes/MyNotePanelOwner.h"
#include "screens/notes/NoteLayout.h"
#include "screens/notes/NoteUpdateContext.h"
#include "screens/notes/UpdateNoteViewController.h"
#include "ui/WeakScreen.h"

namespace {

constexpr double kPanelWidth = 320;
constexpr double kTitleHeight = 30;
constexpr double kLogoHeight = 40;  // the list shows the panel 10 points shorter than it is
const ui::Color kDarkGray = ui::Color::rgb255(67, 67, 67);
const ui::Color kLightGray = ui::Color::rgb255(240, 240, 240);

// A button with a white 14-point system-font title at `frame`. The edit and delete options use it
// and take their dark background from optionsView_, which setColor paints.
std::shared_ptr<ui::Button> textButton(const std::string& title, ui::Rect frame) {
  auto button = std::make_shared<ui::Button>(frame);
  button->setTitle(title);
  button->setTitleColor(ui::Color::white());
  button->titleLabel().setFont(ui::Font::system(14));
  return button;
}

// A bold 15-point white label, used for the captions on the dark title and logo strips.
std::shared_ptr<ui::Label> caption(const std::string& text, ui::Rect frame) {
  auto label = std::make_shared<ui::Label>(frame, text);
  label->setFont(ui::Font::boldSystem(15));
  label->setTextColor(ui::Color::white());
  return label;
}

}  // namespace

MyNoteViewController::MyNoteViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void MyNoteViewController::loadView() {
  // The 200-point height is only a start, because initContentView resizes the root to
  // logoBottom().
  auto root = std::make_shared<ui::View>(ui::Rect(0, 0, kPanelWidth, 200));
  root->setBackgroundColor(ui::Color::white());
  setView(root);

  // Taps on the panel outside its controls close the keyboard and the options.
  auto background = std::make_shared<ui::Button>(root->bounds());
  // It is added first and resizes with the root, so it covers the whole panel beneath every later
  // subview.
  background->setAutoresizingMask(ui::kAutoresizingFlexibleHeight | ui::kAutoresizingFlexibleWidth);
  background->addTarget(
      ui::ControlEvent::TouchUpInside,
      ui::whileAlive(*this, [](MyNoteViewController& self, ui::Control&) { self.hidekeyboard(); }));
  root->addSubview(background);

  titleView_ = std::make_shared<ui::View>(ui::Rect(0, 0, kPanelWidth, kTitleHeight));
  titleView_->addSubview(caption(kTitle, ui::Rect(10, 0, 200, kTitleHeight)));
  titleView_->setUserInteractionEnabled(false);
  root->addSubview(titleView_);

  contentView_ = std::make_shared<ui::View>(ui::Rect(0, kTitleHeight, kPanelWidth, 150));
  root->addSubview(contentView_);
  // Starts at the minimum height, and initNoteView grows it to fit the note text.
  noteView_ = std::make_shared<ui::View>(ui::Rect(10, 5, 300, kMinimumNoteHeight));
  noteView_->setUserInteractionEnabled(false);
  contentView_->addSubview(noteView_);
  noteLabel_ = std::make_shared<ui::Label>(ui::Rect(10, 10, 280, 20));
  noteView_->addSubview(noteLabel_);
  // initNoteView moves this row, together with optionsView_, to 5 points below the note's actual
  // bottom.
  showOptionView_ = std::make_shared<ui::View>(ui::Rect(10, kMinimumNoteHeight + 10, 300, 30));
  contentView_->addSubview(showOptionView_);
  timeLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 0, 200, 30));
  timeLabel_->setFont(ui::Font::system(13));
  timeLabel_->setTextColor(ui::Color::gray());
  showOptionView_->addSubview(timeLabel_);
  showOption_Btn_ = std::make_shared<ui::Button>(ui::Rect(270, 0, 30, 30));
  showOption_Btn_->setImage(ui::Image::create(kShowOptionImage, {30, 30}));
  showOption_Btn_->addTarget(
      ui::ControlEvent::TouchUpInside,
      ui::whileAlive(*this, [](MyNoteViewController& self, ui::Control&) { self.showOption(true); }));
  showOptionView_->addSubview(showOption_Btn_);
  // On the same row as the option button, this strip spans x 150 to 268 in contentView_
  // coordinates, left of the button, which starts at 280. It stays hidden until the button toggles
  // it.
  optionsView_ = std::make_shared<ui::View>(ui::Rect(150, kMinimumNoteHeight + 10, 118, 30));
  contentView_->addSubview(optionsView_);
  auto edit = textButton(kEditTitle, ui::Rect(0, 0, 59, 30));
  edit->addTarget(ui::ControlEvent::TouchUpInside,
                  ui::whileAlive(*this, [](MyNoteViewController& self, ui::Control&) { self.updateNote(); }));
  optionsView_->addSubview(edit);
  auto remove = textButton(kDeleteTitle, ui::Rect(59, 0, 59, 30));
  remove->addTarget(
      ui::ControlEvent::TouchUpInside,
      ui::whileAlive(*this, [](MyNoteViewController& self, ui::Control&) { self.deleteNote(); }));
  optionsView_->addSubview(remove);

  // Shown instead of contentView_ when there is no note. Its 140-point height puts the logo strip
  // at y 140, so the panel is then 180 points tall.
  addNoteView_ = std::make_shared<ui::View>(ui::Rect(0, 0, kPanelWidth, 140));
  root->addSubview(addNoteView_);
  noteTextView_ = std::make_shared<ui::TextView>(ui::Rect(10, 10, 300, 80));
  noteTextView_->setFont(ui::Font::named(NoteLayout::kTextFont, 14));
  addNoteView_->addSubview(noteTextView_);
  auto add = std::make_shared<ui::Button>(ui::Rect(220, 98, 90, 32));
  add->setTitle(kAddTitle);
  add->setTitleColor(ui::Color::white());
  add->setBackgroundColor(kDarkGray);
  add->addTarget(ui::ControlEvent::TouchUpInside,
                 ui::whileAlive(*this, [](MyNoteViewController& self, ui::Control&) { self.addNote(); }));
  addNoteView_->addSubview(add);

  // The y set here is provisional: initContentView, noteEditDone and didDeleteUserNote move the
  // strip, and its bottom is the panel height.
  logoView_ = std::make_shared<ui::View>(ui::Rect(0, 180, kPanelWidth, kLogoHeight));
  logoView_->addSubview(caption(kAllNotesCaption, ui::Rect(10, 0, 200, kTitleHeight)));
  logoView_->setUserInteractionEnabled(false);
  root->addSubview(logoView_);
}

void MyNoteViewController::viewDidLoad() {
  // Reset to an empty note so that, when json_ holds no notes, initNoteView still has a note to
  // read.
  currentNote_ = std::make_shared<Note>();
  setColor();
  // The text view reports the start and end of editing back here for the border styling.
  noteTextView_->setDelegate(weakAs<ui::TextViewDelegate>());
  initContentView();
  setTitle(kTitle);
  noteTextView_->layer().setCornerRadius(6);
  noteTextView_->setClipsToBounds(true);
  noteTextView_->layer().setBorderColor(ui::Color::orange());
  noteTextView_->layer().setBorderWidth(2);
}

void MyNoteViewController::setColor() {
  titleView_->setBackgroundColor(kDarkGray);
  optionsView_->setBackgroundColor(kDarkGray);
  noteView_->setBackgroundColor(kLightGray);
  logoView_->setBackgroundColor(kDarkGray);
}

double MyNoteViewController::logoBottom() const { return logoView_ ? logoView_->frame().maxY() : 0; }

void MyNoteViewController::initContentView() {
  // Page 1 of json_ as note objects. The panel shows the last of them as its note.
  noteArray_ = NotePageFiller::getNoteArr(json_, 1, NotePageFiller::notePageContext(*context_));
  isHaveNote_ = !noteArray_.empty();
  if (isHaveNote_) currentNote_ = noteArray_.back();
  // With a note, the title and content are shown and the add view is hidden; without one, the
  // reverse.
  contentView_->setHidden(!isHaveNote_);
  titleView_->setHidden(!isHaveNote_);
  addNoteView_->setHidden(isHaveNote_);
  initNoteView();
  const ui::Rect shown = showOptionView_->frame();
  // The content view spans from the title's bottom to the option row's bottom. For example, a
  // 40-point label gives a 100-point note view (the minimum) and an option row at 110–140, so the
  // content view covers 30–170 and the logo strip 170–210.
  contentView_->setFrame({0, titleView_->frame().maxY(), kPanelWidth, shown.maxY()});
  const double logoY = isHaveNote_ ? contentView_->frame().maxY() : addNoteView_->frame().maxY();
  logoView_->setFrame({0, logoY, kPanelWidth, kLogoHeight});
  // The panel is sized here even when isOne_ makes reloadAllTableView return early, so the first
  // build also gets its height.
  ui::Rect frame = view().frame();
  frame.size.height = logoBottom();
  view().setFrame(frame);
  reloadAllTableView();
}

void MyNoteViewController::initNoteView() {
  // unID_ keeps the shown note's id for the edit sheet.
  unID_ = currentNote_->NID;
  timeLabel_->setText(currentNote_->noteTime);
  // The text wraps within the note view's width less 20, which is 280 points.
  NoteLayout::setLabel(*noteLabel_, currentNote_->noteStr, 14, NoteLayout::kTextFont, ui::Color::black(),
                       noteView_->frame().width() - 20);
  ui::Rect note = noteView_->frame();
  // Adds 10 points of padding above and below the label, never going below kMinimumNoteHeight. For
  // example, a 120-point label gives 140.
  note.size.height = std::max(noteLabel_->frame().height() + 20, kMinimumNoteHeight);
  noteView_->setFrame(note);
  const double optionY = note.maxY() + 5;
  showOptionView_->setFrame({showOptionView_->frame().minX(), optionY, showOptionView_->frame().width(), 30});
  optionsView_->setFrame({150, optionY, optionsView_->frame().width(), 30});
  // Each new layout closes the edit/delete strip.
  optionsView_->setHidden(true);
}

void MyNoteViewController::reloadAllTableView() {
  // Each reply and edit clears isOne_ before calling here, so only the first build skips telling
  // the owner.
  if (isOne_) return;
  ui::Rect frame = view().frame();
  frame.size.height = logoBottom();
  view().setFrame(frame);
  auto screen = allNoteVC_.lock();
  if (!screen) return;
  screen->panelDidChange();
  // Reloads the page the current note came from. A page of 0 or below, as with the empty note,
  // becomes page 1.
  screen->reloadNotePage(std::max<std::int32_t>(1, currentNote_->indexPage));
}

std::shared_ptr<MyNote> MyNoteViewController::newClient() {
  // Each request gets a new client, held in myNoteBll_ in place of the previous one, with this
  // controller as its delegate so the replies come to the did… methods.
  myNoteBll_ = std::make_shared<MyNote>(context_->services(), context_->sessionEntryReader());
  myNoteBll_->delegate = weakAs<MyNoteDelegate>();
  return myNoteBll_;
}

// ---- adding ----

void MyNoteViewController::addNote() {
  const std::string text = noteTextView_->text();
  // Only an empty text is refused; whitespace alone still counts as text.
  if (text.empty()) {
    FailurePresenter::toast(kEmptyToast);
    return;
  }
  // The request body is a one-element array of {"Key": 0, "Value": text}. If serialisation yields
  // nothing, "[]" is sent.
  core::Value note = core::Value::dictionary();
  note.set("Key", 0);
  note.set("Value", text);
  core::Value body = core::Value::newArray();
  body.push_back(note);
  setUserNoteByID(JSONRepresentation(body).value_or("[]"));
}

void MyNoteViewController::setUserNoteByID(const std::string& noteJson) {
  // The question id comes from the session's "ALLTESTID" entry.
  const auto question = static_cast<int>(context_->userSession()["ALLTESTID"].toInt());
  newClient()->setUserNoteByID(noteJson, question);
}

void MyNoteViewController::didSetUserNoteByID(bool ok, const core::Value&) {
  // Not saved: the typed text stays for another try.
  if (!ok) {
    FailurePresenter::toast(kAddFailedToast);
    return;
  }
  FailurePresenter::toast(kAddedToast);
  // On success the user's notes are fetched again, and didGetMyNote then rebuilds the panel.
  newClient()->getMyNote();
}

void MyNoteViewController::didGetMyNote(bool ok, const core::Value& json) {
  // Not a list of note records within the client's limit: the panel keeps what it shows.
  if (!ok || !FailurePresenter::bodyIsRecordList(json, MyNote::kMaxNotesPerPage)) {
    FailurePresenter::toast(kNotRefreshedToast);
    return;
  }
  // The user's notes on the question without repeated ids, the first of each kept.
  core::Value items = core::Value::newArray();
  std::set<std::int64_t> seen;
  for (const core::Value& item : json["Body"].array()) {
    // Dictionaries whose "ID" was already seen are skipped, while items that are not dictionaries
    // are kept unchecked. For example, IDs 7, 7, 9 keep the first 7 and the 9.
    if (item.isDictionary() && !seen.insert(item["ID"].toInt()).second) continue;
    items.push_back(item);
  }
  json_ = items;
  // Cleared so that the reload in initContentView reaches the notes screen.
  isOne_ = false;
  initContentView();
}

// ---- editing ----

void MyNoteViewController::updateNote() {
  // The sheet starts from the label's current text, and noteEditDone runs when the sheet closes.
  openUpdateNoteView(ui::whileAlive(*this, [](MyNoteViewController& self) { self.noteEditDone(); }),
                     noteLabel_->text());
}

void MyNoteViewController::openUpdateNoteView(std::function<void()> completion,
                                              const std::string& noteString) {
  // updateNoteVC_ changes only when a sheet was made; a failed open leaves the previous value.
  if (auto sheet = NoteActions::openEditSheet(*context_, unID_, currentNote_->AID, noteString, std::move(completion)))
    updateNoteVC_ = sheet;
}

void MyNoteViewController::noteEditDone() {
  // Closes the keyboard before the panel is laid out again.
  view().endEditing(true);
  FailurePresenter::toast(kEditedToast);
  // The edited text is read back from the session under NoteUpdateContext::kNoteTextKey, not from
  // the sheet.
  const std::string text = context_->userSession()[NoteUpdateContext::kNoteTextKey].toString();
  currentNote_->noteStr = text;
  if (auto context = NoteUpdateContext::current(*context_)) context->noteEdited(unID_, text);
  initNoteView();
  // Same sizing as initContentView, except the logo strip always goes under the content view,
  // since a note exists here.
  contentView_->setFrame({0, titleView_->frame().maxY(), kPanelWidth, showOptionView_->frame().maxY()});
  logoView_->setFrame({0, contentView_->frame().maxY(), kPanelWidth, kLogoHeight});
  isOne_ = false;
  reloadAllTableView();
}

// ---- deleting ----

void MyNoteViewController::deleteNote() {
  // The request is sent only after the user confirms. The note id and the "appInfo"/"EName" value
  // are read at that moment.
  NoteActions::confirmDelete(ui::whileAlive(*this, [](MyNoteViewController& self) {
    self.newClient()->deleteUserNote(self.currentNote_->NID,
                                     self.context_->userSession()["appInfo"]["EName"].toString());
  }));
}

void MyNoteViewController::didDeleteUserNote(bool ok, const core::Value&) {
  // Not deleted: the note stays.
  if (!ok) {
    FailurePresenter::toast(kDeleteFailedToast);
    return;
  }
  // Taken first so that the update context and the owner both get the deleted id.
  const std::int32_t deleted = currentNote_->NID;
  if (auto context = NoteUpdateContext::current(*context_)) context->noteDeleted(deleted);
  isHaveNote_ = false;
  noteArray_.clear();
  contentView_->setHidden(true);
  titleView_->setHidden(true);
  addNoteView_->setHidden(false);
  // The logo strip moves under the add view before reloadAllTableView reads logoBottom(), so the
  // panel shrinks to 180 points.
  logoView_->setFrame({0, addNoteView_->frame().maxY(), kPanelWidth, kLogoHeight});
  FailurePresenter::toast(kDeletedToast);
  isOne_ = false;
  json_ = core::Value::newArray();
  // Empties the text view so the add view starts blank.
  noteTextView_->setText("");
  if (auto screen = allNoteVC_.lock()) {
    // The owner hears of the deletion before the reload. currentNote_ still holds the deleted
    // note, so the reload asks for that note's page.
    screen->setIsDelete(true);
    screen->noteDeleted(deleted);
  }
  reloadAllTableView();
}

// ---- options and keyboard ----

void MyNoteViewController::showOption(bool fromButton) {
  // The option button toggles the strip; any other call only hides it.
  optionsView_->setHidden(fromButton ? !optionsView_->isHidden() : true);
}

void MyNoteViewController::hidekeyboard() {
  view().endEditing(true);
  optionsView_->setHidden(true);
}

void MyNoteViewController::textViewDidBeginEditing(ui::TextView& textView) {
  // What the user has written so far stays: a second tap into the field must not wipe the note.
  textView.setTextColor(ui::Color::black());
  textView.layer().setBorderColor(ui::Color::orange());
  textView.layer().setBorderWidth(2);
}

void MyNoteViewController::textViewDidEndEditing(ui::TextView& textView) {
  // Once editing ends the border turns thin and gray; the start of editing and viewDidLoad use
  // orange at width 2.
  textView.layer().setBorderColor(ui::Color::gray());
  textView.layer().setBorderWidth(1);
}
