#include "window/file_dialogs.h"

#include <filesystem>
#include <string>
#include <utility>

#include "platform/glib_ptr.h"
#include "shell/plugins/dialog_plugin.h"
#include "window/engine_ref.h"
#include "window/main_thread.h"

namespace tarvix::shell::gtk {

namespace {

using GText = platform::GCharPtr;

// One dialog on its way: what to show and whom to tell.
struct Request {
  GtkFileChooserAction action;
  std::string title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  bool multiple = false;
  std::function<GtkWindow*()> parent;
  std::function<void(ChosenPaths)> done;
};

// The program's visible top-level window, if any.
GtkWindow* visible_toplevel() {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* it = all; it && !found; it = it->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(it->data))) found = GTK_WINDOW(it->data);
  }
  g_list_free(all);
  return found;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser takes it
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// The person's download folder, else the home folder.
std::string download_folder() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::error_code ec;
  if (downloads && std::filesystem::is_directory(downloads, ec)) return downloads;
  return g_get_home_dir();
}

// Starts the dialog where the default path points; true when that gave it a folder.
bool apply_default_path(GtkFileChooser* chooser, const Request& r) {
  if (!r.default_path || r.default_path->empty()) return false;
  const std::filesystem::path p(*r.default_path);
  std::error_code ec;
  if (r.action == GTK_FILE_CHOOSER_ACTION_SAVE && p.is_relative()) {
    // A name without a folder: the dialog starts in the download folder and takes only the
    // name's last part, never a folder that the name leads to.
    gtk_file_chooser_set_current_folder(chooser, download_folder().c_str());
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    return true;
  }
  if (std::filesystem::is_directory(p, ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.c_str());
    return true;
  }
  const bool in_folder = p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec);
  if (in_folder) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
  if (r.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  }
  return in_folder;
}

ChosenPaths chosen(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* list = gtk_file_chooser_get_filenames(chooser);
  for (GSList* it = list; it; it = it->next) {
    GText name(static_cast<char*>(it->data));
    if (name) paths.emplace_back(name.get());
  }
  g_slist_free(list);
  return paths;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  const EnginePtr<GtkNativeDialog> shown(dialog);  // the reference the dialog was made with
  ChosenPaths result;
  if (response == GTK_RESPONSE_ACCEPT) result = chosen(GTK_FILE_CHOOSER(dialog));
  request->done(std::move(result));
}

// Shows the request's dialog; on_response takes the request back.
void show(Request* request) {
  const bool save = request->action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request->title.c_str(), request->parent ? request->parent() : nullptr, request->action,
      save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, request->multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, request->filters);
  // An open dialog given no folder would start in GTK's list of recent files, whose switch
  // to a typed location (Ctrl+L, or a path typed into it) hands the key on to widgets the
  // switch has just unrealized; it starts in the home folder instead.
  if (!apply_default_path(chooser, *request) && !save) {
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

class GtkFileDialogs : public FileChooser {
 public:
  explicit GtkFileDialogs(std::function<GtkWindow*()> parent)
      : parent_(parent ? std::move(parent) : visible_toplevel) {}

  void open(const OpenOptions& o, std::function<void(ChosenPaths)> done) override {
    const auto action =
        o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    post(Request{action, o.title.value_or(o.directory ? "Open Folder" : "Open File"),
                 o.default_path, o.filters, o.multiple, parent_, std::move(done)});
  }

  void save(const SaveOptions& o, std::function<void(ChosenPaths)> done) override {
    post(Request{GTK_FILE_CHOOSER_ACTION_SAVE, o.title.value_or("Save File"), o.default_path,
                 o.filters, false, parent_, std::move(done)});
  }

 private:
  void post(Request request) {
    run_on_main([owned = std::make_unique<Request>(std::move(request))]() mutable {
      show(owned.release());
    });
  }

  std::function<GtkWindow*()> parent_;
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin(std::function<GtkWindow*()> parent) {
  return std::make_unique<DialogPlugin>(std::make_unique<GtkFileDialogs>(std::move(parent)));
}

}  // namespace tarvix::shell::gtk
