/*
 * Registers each notes screen type, and the feedback screens kept beside them, with
 * VDViewControllerFactory so that each can later be made by identifier. It has to run before any
 * of these screens is instantiated through the factory.
 */
#include "screens/notes/NotesScreens.h"

#include "app/VDViewControllerFactory.h"
#include "screens/notes/AllNoteViewController.h"
#include "screens/notes/ErrorFeedbackViewController.h"
#include "screens/notes/FeedbackRecordViewController.h"
#include "screens/notes/MainNoteViewController.h"
#include "screens/notes/MyNoteViewController.h"
#include "screens/notes/UpdateNoteViewController.h"

void registerNotesScreens() {
  VDViewControllerFactory::registerScreen<UpdateNoteViewController>();
  VDViewControllerFactory::registerScreen<MyNoteViewController>();
  VDViewControllerFactory::registerScreen<AllNoteViewController>();
  VDViewControllerFactory::registerScreen<MainNoteViewController>();
  VDViewControllerFactory::registerScreen<ErrorFeedbackViewController>();
  VDViewControllerFactory::registerScreen<FeedbackRecordViewController>();
}
