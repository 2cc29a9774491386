/*
 * Implements the GTK image picker. choose() opens a modal native file chooser filtered to JPEG and
 * PNG. answered() turns the response into a path and hands it to the stored completion.
 * cancelChoice() tears down an open chooser without calling that completion. Both dialog_ and
 * done_ are cleared before a completion runs, so the completion may itself start a new choice.
 */
#include "ui/gtk/FileChooserImagePicker.h"

#include <gtk/gtk.h>

#include "platform/runloop/ThreadChecker.h"
#include "ui/gtk/MirrorAccessibility.h"

namespace ui::gtk {

// Cancelling here disconnects the response handler, so a late answer never reaches a destroyed
// picker.
FileChooserImagePicker::~FileChooserImagePicker() { cancelChoice(); }

bool FileChooserImagePicker::isSourceTypeAvailable(ImagePickerSourceType source) const {
  return source != ImagePickerSourceType::Camera;
}

void FileChooserImagePicker::choose(ImagePickerSourceType source, Completion done) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Drops any earlier completion uncalled, so a second choose() replaces the first silently.
  cancelChoice();
  if (!isSourceTypeAvailable(source)) {
    // Nothing to choose from: the answer is a cancel, later, as the service promises.
    g_idle_add_once([](gpointer p) {
      // Owning the heap copy frees it after the idle call, even when the completion is empty.
      std::unique_ptr<Completion> d(static_cast<Completion*>(p));
      if (*d) (*d)(std::nullopt);
    }, new Completion(std::move(done)));
    return;
  }
  done_ = std::move(done);
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new("选择图片", parent_, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                              "选择", "取消");
  GtkFileFilter* pictures = gtk_file_filter_new();
  gtk_file_filter_set_name(pictures, "图片 (JPEG, PNG)");
  gtk_file_filter_add_mime_type(pictures, "image/jpeg");
  gtk_file_filter_add_mime_type(pictures, "image/png");
  gtk_file_filter_add_suffix(pictures, "jpg");
  gtk_file_filter_add_suffix(pictures, "jpeg");
  gtk_file_filter_add_suffix(pictures, "png");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), pictures);
  // The chooser keeps its own reference to the filter, so this one is released.
  g_object_unref(pictures);
  dialog_ = GTK_NATIVE_DIALOG(chooser);
  gtk_native_dialog_set_modal(dialog_, TRUE);
  g_signal_connect(dialog_, "response", G_CALLBACK(+[](GtkNativeDialog*, int response, gpointer self) {
                     static_cast<FileChooserImagePicker*>(self)->answered(response);
                   }),
                   this);
  MirrorAccessibility::showWindow([this] { gtk_native_dialog_show(dialog_); });
}

void FileChooserImagePicker::answered(int response) {
  VD_DCHECK_ON_MAIN_THREAD();
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog_))) {
      if (char* p = g_file_get_path(file)) {
        path = p;
        g_free(p);
      }
      g_object_unref(file);
    }
  }
  Completion done = std::move(done_);
  // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
  done_ = nullptr;
  GtkNativeDialog* dialog = dialog_;
  dialog_ = nullptr;
  // Disconnecting before the unref keeps any further response from calling back into this picker.
  g_signal_handlers_disconnect_by_data(dialog, this);
  g_object_unref(dialog);
  if (done) done(std::move(path));
}

void FileChooserImagePicker::cancelChoice() {
  VD_DCHECK_ON_MAIN_THREAD();
  // Cleared first, so hiding the dialog below never delivers an answer.
  done_ = nullptr;
  if (!dialog_) return;
  GtkNativeDialog* dialog = dialog_;
  dialog_ = nullptr;
  g_signal_handlers_disconnect_by_data(dialog, this);
  gtk_native_dialog_hide(dialog);
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
}

}  // namespace ui::gtk
