// The kinds of field a record's table can hold that no column stores: how each is written
// and how the page contract spells its type.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "records/record_fields.h"

namespace tarvix::records {
namespace {

// Builds a record with one field of each unusual kind, writes it through its field table and
// compares the text exactly; a second test reads the type names from the same table. Inner is a
// record within the record and needs three things for that: its own field table, a write_json
// overload and a NestedRecord specialization giving its name.
struct Inner {
  std::string text;
};

// Declared first because the body needs kInnerFields, which is defined further down.
void write_json(json::Writer& w, const Inner& inner);

}  // namespace
}  // namespace tarvix::records

// A specialization must stand in a namespace that encloses its template, so the unnamed one is
// closed around it. It comes before kKindFields, which uses Inner as a field.
template <>
struct tarvix::records::NestedRecord<tarvix::records::Inner> {
  // The contract test expects this text as the type of `inner`.
  static constexpr std::string_view name = "Inner";
};

namespace tarvix::records {
namespace {

constexpr std::array kInnerFields{field<&Inner::text>("text")};

void write_json(json::Writer& w, const Inner& inner) {
  write_record(w, inner, kInnerFields);
}

// The cases fill this by position, so a new or moved member means changing their rows.
struct Kinds {
  std::uint64_t count = 0;
  std::optional<std::uint64_t> when;
  std::vector<std::uint8_t> bytes;
  // Starts out as JSON null, which is why the empty case writes null here and not {}.
  nlohmann::ordered_json object;
  std::optional<nlohmann::ordered_json> maybe_object;
  Inner inner;
};

// The order here is the order of the keys in the output. A key need not match its member:
// maybe_object is written as `maybe`.
constexpr std::array kKindFields{
    field<&Kinds::count>("count"),        field<&Kinds::when>("when"),
    field<&Kinds::bytes>("bytes"),        field<&Kinds::object>("object"),
    field<&Kinds::maybe_object>("maybe"), field<&Kinds::inner>("inner"),
};

std::string written(const Kinds& kinds) {
  std::string out;
  json::Writer w(out);
  write_record(w, kinds, kKindFields);
  return out;
}

TEST(FieldKinds, EachKindIsWrittenAsItsJsonValue) {
  struct Case {
    const char* name;
    Kinds kinds;
    const char* json;
  };
  // `z` stands before `a` so that a writer which sorted the keys would fail.
  const auto object = nlohmann::ordered_json::parse(R"({"z":1,"a":[true,null]})");
  const Case cases[] = {
      {"empty",
       {},
       R"({"count":0,"when":null,"bytes":[],"object":null,"maybe":null,"inner":{"text":""}})"},
      {"the largest count and time",
       {UINT64_MAX, UINT64_MAX, {}, {}, std::nullopt, {}},
       R"({"count":18446744073709551615,"when":18446744073709551615,"bytes":[],"object":null,"maybe":null,"inner":{"text":""}})"},
      {"bytes as their values",
       {0, 0, {0, 27, 255}, {}, std::nullopt, {"x"}},
       R"({"count":0,"when":0,"bytes":[0,27,255],"object":null,"maybe":null,"inner":{"text":"x"}})"},
      // The service's key order is kept.
      {"objects as they are",
       {0, std::nullopt, {}, object, object, {}},
       R"({"count":0,"when":null,"bytes":[],"object":{"z":1,"a":[true,null]},"maybe":{"z":1,"a":[true,null]},"inner":{"text":""}})"},
      // Text that is not UTF-8 comes out as U+FFFD, as the writer's own texts do.
      {"objects with text that is not UTF-8",
       {0, std::nullopt, {}, nlohmann::ordered_json{{"n", "a\xff"}}, std::nullopt, {"b\xff"}},
       "{\"count\":0,\"when\":null,\"bytes\":[],\"object\":{\"n\":\"a\xEF\xBF\xBD\"},\"maybe\":"
       "null,"
       "\"inner\":{\"text\":\"b\xEF\xBF\xBD\"}}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written(c.kinds), c.json) << c.name;
    // The exact text could itself be mistyped, so it is also parsed as JSON.
    EXPECT_TRUE(nlohmann::json::accept(written(c.kinds))) << c.name;
  }
}

TEST(FieldKinds, TheContractSpellsEachKind) {
  std::vector<std::string_view> types;
  // Collected in table order, so the expected list follows kKindFields.
  for (const auto& f : kKindFields) types.push_back(f.json_type);
  EXPECT_EQ(types, (std::vector<std::string_view>{"number", "number | null", "number[]", "object",
                                                  "object | null", "Inner"}));
}

}  // namespace
}  // namespace tarvix::records
