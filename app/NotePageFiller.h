#pragma once
// NotePageFiller: shapes a page of server note entries ("ID", "UID", "UserName", "UserNoteContent",
// "NoteTime", "AllTestID", "Caption") into notes with their replies threaded under them.
//
// An entry whose content contains "ReplyID:" (in any letter case) is a reply: its content reads
// "ReplyID:<answered id>|<text>". Every other entry (also one without content) is a note. Notes come
// in page order; a note whose question is not in the local bank is left out. Under each note come,
// going through the page's replies from the last to the first, each direct reply to the note (its
// reply name emptied), each followed by the not yet listed replies of the note's thread that answer
// a reply. The thread of a reply is found by following the answered ids through the page's replies
// (scanned cyclically from the first, ending at the last reply when that one does not match);
// replies that answer each other or themselves end the search where it would start going round.
//
// The author of an entry is shown as "我" when it is the logged-in user (UserSession "userInfo"):
// for notes, "UID" 0, "UserName" equal to the user's "NickName", or "UID" equal to the user's "ID";
// for replies and the names they answer, "UID" 0 or "UserName" equal to "NickName".
// A value that is not an array gives no notes; entries that are not dictionaries are passed over.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "dao/BankLocation.h"
#include "model/Note.h"
#include "platform/core/Value.h"

class AppContext;

class NotePageFiller {
 public:
  // What shaping a page reads from the application, taken on the main thread so that the shaping itself
  // can run on a worker (the bank is read there): the user's "NickName" and "ID", the bank hook and the
  // chosen subject's bank.
  struct NotePageContext {
    std::optional<std::string> nickName;  // "NickName" when it is a text
    std::int32_t userID = 0;              // "ID"; 0 when nobody is logged in
    // AppServices::questionInLocalBank (called on the shaping thread); empty: `bank` is read.
    std::function<bool(std::int32_t aid)> questionInLocalBank;
    BankLocation bank;
  };
  // The context of the application of `context` (its session, services and chosen subject).
  static NotePageContext notePageContext(const AppContext& context);
  // Any thread. The notes' questions are looked up in one pass: through the hook, else one read of the
  // bank (one connection) for all of them.
  static NoteArray getNoteArr(const core::Value& entries, std::int32_t indexPage,
                              const NotePageContext& context);
  // The steps of getNoteArr: the notes of the note entries (replies threaded from myReplyArray,
  // names answered looked up in dataArray, the whole page), and the replies of the reply entries.
  static NoteArray setNoteArr(const core::Array& notes, const core::Array& myReplyArray,
                              const core::Array& dataArray, std::int32_t indexPage,
                              const NotePageContext& context);
  static ReplyArray setReplyArr(const core::Array& replies, const core::Array& dataArray,
                                std::int32_t indexPage, const NotePageContext& context);
  // Whether the local bank holds a question, by its id: the context's hook, else its bank (a TestDAO
  // read of that one id).
  static bool isQuestionInLocalBank(std::int32_t aid, const NotePageContext& context);
};
