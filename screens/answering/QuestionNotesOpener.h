#pragma once
// QuestionNotesOpener: the notes tool of the answering screen. openMyNote sends both requests of the
// notes client it is given (MyNote: the user's own notes on the question, getMyNote, and the first page
// of everyone's, getAllNoteByAID 1) and, once both have answered, hands the notes screen ("allNote") to
// the screen to push, with the user's own notes (each ID once, in the order they came) and everyone's.
// Only a list of note records within the client's limit is read from a reply: anything else is no note,
// and the first reply of the wrong shape (not null, not empty, no forced logout, which has its own
// alert) has its message shown as a toast once the notes screen is up. A failed request still opens the
// notes screen, with an empty list.
//
// Main thread. Made with std::make_shared by the screen that owns it; replies that come after it has
// gone are dropped.

#include <functional>
#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "service/MyNote.h"

namespace ui {
class ViewController;
}

class QuestionNotesOpener : public MyNoteDelegate, public std::enable_shared_from_this<QuestionNotesOpener> {
 public:
  using Push = std::function<void(const std::shared_ptr<ui::ViewController>& notesScreen)>;
  explicit QuestionNotesOpener(Push push);

  // Both requests through `notes`, which reads the question from the session; what came before is
  // dropped.
  void openMyNote(std::shared_ptr<MyNote> notes);

  void didGetMyNote(bool ok, const core::Value& json) override;
  void didGetAllNoteByAID(bool ok, const core::Value& json) override;

  std::shared_ptr<MyNote> myNoteBll() const { return myNoteBll_; }
  const core::Value& myNoteJson() const { return myNoteJson_; }
  const core::Value& allNoteJson() const { return allNoteJson_; }

 private:
  void pushNotes();
  // Keeps the message for a note reply that is neither a list of note records nor empty.
  void noteReplyOfShape(const core::Value& json);

  Push push_;
  std::shared_ptr<MyNote> myNoteBll_;
  core::Value myNoteJson_;
  core::Value allNoteJson_;
  int noteReplies_ = 0;
  // What to tell the user about the first note reply of the wrong shape ("" when both were usable).
  std::string noteFailure_;
};
