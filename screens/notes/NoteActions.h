#pragma once
// NoteActions: what the user does to a note of their own wherever it shows (the panel on a question's
// notes, MyNoteViewController; a row of the user's notes, MainNoteViewController): edit it in the note
// sheet, and delete it once they say yes to kDeleteQuestion (a refused delete shows kDeleteFailedToast).
// Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AppContext;
class UpdateNoteViewController;

class NoteActions {
 public:
  static constexpr const char* kDeleteQuestion = "您确定删除该笔记吗？";
  static constexpr const char* kDeleteFailedToast = "删除失败";

  // Asks whether to delete the note ("取消", "确定"); `deleteNow` runs only on "确定".
  static void confirmDelete(std::function<void()> deleteNow);
  // The note sheet ("updateNote") shown over the window on note `nid` of question `aid`, holding `text`;
  // `done` runs when it closes. Null when the factory makes no sheet.
  static std::shared_ptr<UpdateNoteViewController> openEditSheet(const AppContext& context, std::int32_t nid,
                                                                 std::int32_t aid, const std::string& text,
                                                                 std::function<void()> done);
};
