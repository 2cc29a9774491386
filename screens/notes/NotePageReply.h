#pragma once
// NotePageReply: a page of notes as the worker that asked the server for it shaped it (the note lists,
// AllNoteViewController and MainNoteViewController, through NoteListPaging). A page that is not a list
// of note records within MyNote::kMaxNotesPerPage counts as a failed one. `shape` reads the bank: it
// runs on the worker.

#include "app/NotePageFiller.h"
#include "model/Note.h"
#include "platform/core/Value.h"

struct NotePageReply {
  bool ok = false;       // a usable page, its notes shaped
  bool replied = false;  // a reply came
  NoteArray notes;

  // The reply to the request for `page` (nil: none came) shaped into notes.
  static NotePageReply shape(const core::Value& reply, int page, const NotePageFiller::NotePageContext& context);
};
