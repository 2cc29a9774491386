/*
 * Keeps one NoteUpdateContext in a process-wide slot, paired with the session dictionary it was
 * stored under. current returns it only while that same dictionary is the live session and still
 * holds the key. store writes both the slot and the session's entry, and noteEdited and
 * noteDeleted change the shared note array in place.
 */
#include "screens/notes/NoteUpdateContext.h"

#include <algorithm>

#include "app/AppContext.h"
#include "app/Session.h"
#include "platform/runloop/ThreadChecker.h"

namespace {

// The context and the session dictionary it belongs to.
struct Slot {
  core::Value session;
  std::shared_ptr<NoteUpdateContext> context;
};

Slot& slot() {
  static Slot s;
  return s;
}

core::Value userSession(const AppContext& app) {
  Session* session = app.session();
  return session ? session->userSession() : core::Value();
}

}  // namespace

std::shared_ptr<NoteUpdateContext> NoteUpdateContext::current(const AppContext& app) {
  VD_DCHECK_ON_MAIN_THREAD();
  const core::Value session = userSession(app);
  Slot& s = slot();
  // Any mismatch yields nullptr: no session dictionary, nothing stored, a different dictionary
  // than the one stored with, or the key removed from it.
  if (!session.isDictionary() || !s.context || !s.session.sameAs(session) || !session.contains(kSessionKey)) {
    return nullptr;
  }
  return s.context;
}

void NoteUpdateContext::store(const AppContext& app, std::shared_ptr<NoteUpdateContext> context) {
  VD_DCHECK_ON_MAIN_THREAD();
  core::Value session = userSession(app);
  if (!session.isDictionary()) return;
  // The slot is replaced even when context is null, so storing nothing also unbinds the earlier
  // session.
  slot() = {session, context};
  if (context) {
    context->writeSessionEntry(session);
  } else {
    session.remove(kSessionKey);
  }
}

void NoteUpdateContext::writeSessionEntry(core::Value session) const {
  core::Value entry = core::Value::dictionary();
  // With no current note, both ids are written as 0.
  entry.set("NID", currentNote ? currentNote->NID : 0);
  entry.set("AID", currentNote ? currentNote->AID : 0);
  session.set(kSessionKey, entry);
}

void NoteUpdateContext::noteEdited(std::int32_t nid, const std::string& text) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!noteArray) return;
  for (const auto& note : *noteArray) {
    if (!note || note->NID != nid) continue;
    note->noteStr = text;
    currentNote = note;
    // The session this context is stored in keeps the current note.
    if (slot().context.get() == this) writeSessionEntry(slot().session);
    return;
  }
}

void NoteUpdateContext::noteDeleted(std::int32_t nid) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!noteArray) return;
  std::erase_if(*noteArray, [nid](const std::shared_ptr<Note>& note) { return note && note->NID == nid; });
}
