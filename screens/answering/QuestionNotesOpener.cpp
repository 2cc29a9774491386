#include "screens/answering/QuestionNotesOpener.h"

#include <utility>

#include "app/ReplyCheck.h"
#include "app/VDNetworkHelper.h"
#include "app/VDViewControllerFactory.h"
#include "screens/answering/QuestionNotesScreen.h"
#include "ui/ViewController.h"

QuestionNotesOpener::QuestionNotesOpener(Push push) : push_(std::move(push)) {}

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
  if (!noteFailure_.empty() || ReplyCheck::bodyIsRecordList(json, MyNote::kMaxNotesPerPage) ||
      ReplyCheck::bodyIsEmpty(json) || json["LoginState"].toInt() == 2)
    return;
  noteFailure_ = ReplyCheck::failureMessage(json);
}

void QuestionNotesOpener::didGetMyNote(bool ok, const core::Value& json) {
  noteReplyOfShape(json);
  // Only a list of note records within the client's limit is read: anything else is no note.
  if (ReplyCheck::bodyIsRecordList(json, MyNote::kMaxNotesPerPage)) {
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
      ok && ReplyCheck::bodyIsRecordList(json, MyNote::kMaxNotesPerPage) ? json["Body"] : core::Value();
  if (++noteReplies_ == 2) pushNotes();
}

void QuestionNotesOpener::pushNotes() {
  noteReplies_ = 0;
  auto screen = VDViewControllerFactory::shareFactory().instantiateViewControllerWithIdentifier("allNote");
  if (!screen) return;
  if (auto* notes = dynamic_cast<QuestionNotesScreen*>(screen.get())) {
    notes->setMyNoteJson(myNoteJson_);
    notes->setJson(allNoteJson_);
  }
  if (push_) push_(screen);
  // The notes screen opens with what came; a reply that came wrong also says so.
  if (!noteFailure_.empty()) VDNetworkHelper::hudPrompt(noteFailure_);
}
