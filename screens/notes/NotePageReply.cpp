/*
 * Turns the raw server reply for one notes page into a NotePageReply. replied marks any non-nil
 * reply, ok also needs a non-empty body that is a record list within the per-page maximum, and
 * notes are filled only when ok holds.
 */
#include "screens/notes/NotePageReply.h"

#include "screens/common/FailurePresenter.h"
#include "service/ApiClientSupport.h"
#include "service/MyNote.h"

NotePageReply NotePageReply::shape(const core::Value& reply, int page,
                                   const NotePageFiller::NotePageContext& context) {
  NotePageReply out;
  out.replied = !reply.isNil();
  out.ok = out.replied && apiclient::bodyNonEmpty(reply) &&
           FailurePresenter::bodyIsRecordList(reply, MyNote::kMaxNotesPerPage);
  if (out.ok) out.notes = NotePageFiller::getNoteArr(reply["Body"], page, context);
  return out;
}
