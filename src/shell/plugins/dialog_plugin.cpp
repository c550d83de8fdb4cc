/*
 * Turns the page's "open" and "save" calls into file dialogs. The options are read first, and a
 * malformed one is answered with an error before a dialog is requested. Otherwise the responder
 * moves into the callback built by answer, which the chooser runs with the choice. For both
 * commands handle returns true even after an error, because the call has then been answered.
 */
#include "shell/plugins/dialog_plugin.h"

#include "ipc/command_args.h"

namespace tarvix::shell {

namespace {

using json::Value;

// Reads the "options" object; absent or null options are the defaults.
class OptionsReader {
 public:
  // Keeps only a reference and a pointer, so the arguments and the options value must outlive the
  // reader.
  OptionsReader(const CommandArgs& args, const Value* options) : args_(args), options_(options) {}

  Result<std::optional<std::string>> text(const char* key) const {
    const Value* v = field(key);
    if (!v) return std::optional<std::string>();
    if (!v->is_string()) return args_.invalid_args("options", json::invalid_type(*v, "a string"));
    return std::optional<std::string>(v->get<std::string>());
  }

  Result<bool> flag(const char* key) const {
    const Value* v = field(key);
    if (!v) return false;
    if (!v->is_boolean()) return args_.invalid_args("options", json::invalid_type(*v, "a boolean"));
    return v->get<bool>();
  }

  // Stops at the first malformed entry and reports the innermost wrong value: for
  // [{"name":"Images","extensions":["png",7]}] the error is about the 7. An empty list of
  // extensions is accepted.
  Result<std::vector<FileFilter>> filters() const {
    std::vector<FileFilter> out;
    const Value* v = field("filters");
    if (!v) return out;
    auto bad = [&](const Value& at) {
      return args_.invalid_args("options", json::invalid_type(at, "a file filter"));
    };
    if (!v->is_array()) return bad(*v);
    for (const auto& f : *v) {
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
          !f.contains("extensions") || !f["extensions"].is_array()) {
        return bad(f);
      }
      FileFilter filter{f["name"].get<std::string>(), {}};
      for (const auto& ext : f["extensions"]) {
        if (!ext.is_string()) return bad(ext);
        filter.extensions.push_back(ext.get<std::string>());
      }
      out.push_back(std::move(filter));
    }
    return out;
  }

 private:
  // Missing and null look alike to the readers above, so {"title":null} means no title instead of
  // a type error.
  const Value* field(const char* key) const {
    if (!options_ || !options_->is_object()) return nullptr;
    auto it = options_->find(key);
    return it == options_->end() || it->is_null() ? nullptr : &*it;
  }
  const CommandArgs& args_;
  const Value* options_;
};

// A failed lookup is not passed on, because the page may leave the options out; a value of another
// type, such as a list, is still an error.
Result<const Value*> options_of(const CommandArgs& args) {
  auto raw = args.raw("options");
  if (!raw) return static_cast<const Value*>(nullptr);  // no options: the defaults
  const Value* v = *raw;
  if (v->is_null()) return static_cast<const Value*>(nullptr);
  if (!v->is_object()) return args.invalid_args("options", json::invalid_type(*v, "a map"));
  return v;
}

Result<OpenOptions> read_open(const CommandArgs& args) {
  TRY_ASSIGN(const Value* raw, options_of(args));
  OptionsReader r(args, raw);
  OpenOptions o;
  TRY_ASSIGN(o.title, r.text("title"));
  TRY_ASSIGN(o.default_path, r.text("defaultPath"));
  TRY_ASSIGN(o.filters, r.filters());
  TRY_ASSIGN(o.multiple, r.flag("multiple"));
  TRY_ASSIGN(o.directory, r.flag("directory"));
  return o;
}

Result<SaveOptions> read_save(const CommandArgs& args) {
  TRY_ASSIGN(const Value* raw, options_of(args));
  OptionsReader r(args, raw);
  SaveOptions o;
  TRY_ASSIGN(o.title, r.text("title"));
  TRY_ASSIGN(o.default_path, r.text("defaultPath"));
  TRY_ASSIGN(o.filters, r.filters());
  return o;
}

// File names need not be valid UTF-8, and nlohmann's default handler throws on such text; this one
// writes a replacement character instead.
constexpr auto kReplaceInvalid = nlohmann::json::error_handler_t::replace;

// The answer to the page: null, one path, or the list of paths.
std::function<void(ChosenPaths)> answer(Responder responder, bool as_list) {
  // std::function needs a copyable callable, so the responder sits behind a shared pointer and
  // copies of the callback share it.
  auto shared = std::make_shared<Responder>(std::move(responder));
  return [shared, as_list](ChosenPaths paths) {
    // No value and an empty list both answer null. One chosen path "/a" becomes ["/a"] with
    // as_list and "/a" without it.
    if (!paths || paths->empty()) return shared->respond(json_null());
    Value v = as_list ? Value(*paths) : Value(paths->front());
    shared->respond(JsonText{v.dump(-1, ' ', false, kReplaceInvalid)});
  };
}

}  // namespace

bool DialogPlugin::handle(AppHandle&, Call& call) {
  const bool is_open = call.command == "open";
  if (!is_open && call.command != "save") return false;
  CommandArgs args(call.command, std::move(call.args));
  if (is_open) {
    auto options = read_open(args);
    if (!options) return call.responder.respond(std::move(options).take_error()), true;
    // The options end with this block, so a chooser that finishes later has to copy what it still
    // needs from them.
    chooser_->open(*options, answer(std::move(call.responder), options->multiple));
  } else {
    auto options = read_save(args);
    if (!options) return call.responder.respond(std::move(options).take_error()), true;
    chooser_->save(*options, answer(std::move(call.responder), false));
  }
  return true;
}

}  // namespace tarvix::shell
