/*
 * Shared note actions: confirmDelete puts a deletion behind a cancel/confirm alert, and
 * openEditSheet makes, fills and shows the edit sheet, then returns it for the caller to keep.
 */
#include "screens/notes/NoteActions.h"

#include <vector>

#include "app/AppContext.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/Bundle.h"
#include "screens/notes/UpdateNoteViewController.h"
#include "widgets/UIAlertViewBlock.h"

void NoteActions::confirmDelete(std::function<void()> deleteNow) {
  auto alert = std::make_shared<UIAlertViewBlock>(
      core::localized("alertTitle"), kDeleteQuestion,
      [deleteNow = std::move(deleteNow)](bool cancelled, int) {
        // Any choice other than cancel runs deleteNow; the button index is not read.
        if (!cancelled) deleteNow();
      },
      std::string("取消"), std::vector<std::string>{"确定"});
  alert->show();
}

std::shared_ptr<UpdateNoteViewController> NoteActions::openEditSheet(const AppContext& context, std::int32_t nid,
                                                                     std::int32_t aid, const std::string& text,
                                                                     std::function<void()> done) {
  // The factory's controller is cast, and anything that is not an UpdateNoteViewController, or
  // nothing at all, gives null with nothing shown.
  auto sheet = std::dynamic_pointer_cast<UpdateNoteViewController>(
      context.factory().instantiateViewControllerWithIdentifier(UpdateNoteViewController::kIdentifier));
  if (!sheet) return nullptr;
  // The completion, ids and text are all set before the sheet is shown.
  sheet->setCacelBlock(std::move(done));
  sheet->setUnID(nid);
  sheet->setAID(aid);
  sheet->setNoteStr(text);
  sheet->showOnWindow();
  return sheet;
}
