#include "screens/answering/QuestionNotesOpener.h"

#include <utility>

#include "app/AppContext.h"
#include "app/VDViewControllerFactory.h"
#include "screens/answering/QuestionNotesScreen.h"
#include "screens/common/FailurePresenter.h"
#include "ui/ViewController.h"

QuestionNotesOpener::QuestionNotesOpener(std::shared_ptr<AppContext> context, Push push)
    : context_(std::move(context)), push_(std::move(push)) {}

void QuestionNotesOpener::openMyNote(std::shared_ptr<MyNote> notes) {
  allNoteJson_ = core::Value();
  myNoteJson_ = core::Value::newArray();
  noteReplies_ = 0;
  noteFailure_.clear();
  myNoteBll_ = std::move(notes);
  myNoteBll_->delegate = std::static_pointer_cast<MyNoteDelegate>(shared_from_this());
  myNoteBll_->getMyNote();
  myNoteBll_->getAllNoteByAID(1);
}

void QuestionNotesOpener::noteReplyOfShape(const core::Value& json) {
  // "Body" null or empty is no note; a forced logout has its own alert.
  if (!noteFailure_.empty() || FailurePresenter::bodyIsRecordList(json, MyNote::kMaxNotesPerPage) ||
      FailurePresenter::bodyIsEmpty(json) || json["LoginState"].toInt() == 2)
    return;
  noteFailure_ = FailurePresenter::failureMessage(json);
}

void QuestionNotesOpener::didGetMyNote(bool ok, const core::Value& json) {
  noteReplyOfShape(json);
  // Only a list of note records within the client's limit is read: anything else is no note.
  if (FailurePresenter::bodyIsRecordList(json, MyNote::kMaxNotesPerPage)) {
    for (const core::Value& item : json["Body"].array()) {
      const core::Value id = item["ID"];
      bool kept = false;
      for (const core::Value& have : myNoteJson_.array())
        if (have["ID"] == id) kept = true;
      if (!kept) myNoteJson_.push_back(item);
    }
  }
  if (++noteReplies_ == 2) pushNotes();
}

void QuestionNotesOpener::didGetAllNoteByAID(bool ok, const core::Value& json) {
  noteReplyOfShape(json);
  allNoteJson_ =
      ok && FailurePresenter::bodyIsRecordList(json, MyNote::kMaxNotesPerPage) ? json["Body"] : core::Value();
  if (++noteReplies_ == 2) pushNotes();
}

void QuestionNotesOpener::pushNotes() {
  noteReplies_ = 0;
  auto screen = context_->factory().instantiateViewControllerWithIdentifier("allNote");
  if (!screen) return;
  if (auto* notes = dynamic_cast<QuestionNotesScreen*>(screen.get())) {
    notes->setMyNoteJson(myNoteJson_);
    notes->setJson(allNoteJson_);
  }
  if (push_) push_(screen);
  // The notes screen opens with what came; a reply that came wrong also says so.
  if (!noteFailure_.empty()) FailurePresenter::toast(noteFailure_);
}
