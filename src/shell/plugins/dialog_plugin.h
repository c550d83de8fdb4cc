// The native file dialogs: "open" and "save" with the page's options, answered with the
// chosen path(s) or null when the user cancels. The dialogs themselves are a FileChooser
// (GTK's native chooser in the program, a scripted one in tests).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/plugin.h"

namespace tarvix::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any
};

struct OpenOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directory = false;
};

struct SaveOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
};

// Chosen paths; empty when the user cancelled.
using ChosenPaths = std::optional<std::vector<std::string>>;

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Shows a dialog and calls `done` once with the choice (on any thread).
  virtual void open(const OpenOptions& options, std::function<void(ChosenPaths)> done) = 0;
  virtual void save(const SaveOptions& options, std::function<void(ChosenPaths)> done) = 0;
};

class DialogPlugin : public Plugin {
 public:
  explicit DialogPlugin(std::unique_ptr<FileChooser> chooser) : chooser_(std::move(chooser)) {}
  std::string name() const override { return "dialog"; }
  // "open" answers a list of paths when `multiple` is set, else one path; "save" one path;
  // both answer null when cancelled.
  bool handle(AppHandle& app, Call& call) override;

 private:
  std::unique_ptr<FileChooser> chooser_;
};

}  // namespace tarvix::shell
