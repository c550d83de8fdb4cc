// The live library answered as a forest of group nodes.
#include "library/group_tree.h"

#include "commands/library_test.h"
#include "records/json_text.h"

namespace tarvix {
namespace {

using nlohmann::json;
using testing::LibraryTest;

using GroupTree = LibraryTest;

// The tree reduced to names: {"name": {"groups": {...}, "hosts": [...]}} in answer order.
json names(const json& nodes) {
  // An explicit array, since a default json is null and a node without children has to compare
  // equal to [].
  json out = json::array();
  for (const auto& node : nodes) {
    json hosts = json::array();
    for (const auto& host : node["hosts"]) hosts.push_back(host["name"]);
    // A node becomes an array of three: name, children, hosts. The call recurses once per level,
    // which is why the deep chain test further down walks its tree with a loop instead.
    out.push_back({node["group"]["name"], names(node["children"]), hosts});
  }
  return out;
}

TEST_F(GroupTree, EmptyLibraryIsAnEmptyArray) {
  EXPECT_EQ(h.invoke("get_groups_tree")->text, "[]");
  const std::string g = group("g");
  host(g, "orphan");
  // Without a WHERE this deletes the group but leaves its host live; a live host alone must not
  // bring a node into the answer.
  sql("UPDATE groups SET deleted_at = 'x'");
  EXPECT_EQ(h.invoke("get_groups_tree")->text, "[]");
}

TEST_F(GroupTree, NodesNestInSortOrderAtEveryLevel) {
  // Created in the order t2, t0, t1 and then given the sort orders 2, 0, 1, so an answer in
  // creation order would fail.
  const std::string t2 = group("t2"), t0 = group("t0"), t1 = group("t1");
  sql("UPDATE groups SET sort_order = 2 WHERE id = ?", {db::param(t2)});
  sql("UPDATE groups SET sort_order = 0 WHERE id = ?", {db::param(t0)});
  sql("UPDATE groups SET sort_order = 1 WHERE id = ?", {db::param(t1)});
  const std::string s1 = group("s1", t0), s0 = group("s0", t0);
  // s1 was created before s0; the order 5 moves it behind.
  sql("UPDATE groups SET sort_order = 5 WHERE id = ?", {db::param(s1)});
  const std::string deep = group("deep", s0);
  const std::string hb = host(t0, "hb"), ha = host(t0, "ha");
  // The same turn for hosts: hb was created first, and 9 puts it after ha.
  sql("UPDATE hosts SET sort_order = 9 WHERE id = ?", {db::param(hb)});
  host(deep, "hd");
  (void)ha;

  json tree = h.call_ok("get_groups_tree");
  json expected = json::parse(R"([
    ["t0", [["s0", [["deep", [], ["hd"]]], []], ["s1", [], []]], ["ha", "hb"]],
    ["t1", [], []],
    ["t2", [], []]])");
  EXPECT_EQ(names(tree), expected) << tree.dump(1);

  // Node keys on the wire, and empty lists as arrays.
  const std::string wire = h.invoke("get_groups_tree")->text;
  // Searched in the raw text because a parsed json object sorts its keys and would hide the order
  // in which they were written.
  EXPECT_NE(wire.find(R"({"group":{"id":")" + t1), std::string::npos);
  EXPECT_NE(wire.find(R"("children":[],"hosts":[]})"), std::string::npos);
}

TEST_F(GroupTree, OnlyWhatHangsBelowALiveTopLevelGroupIsListed) {
  const std::string top = group("top"), gone = group("gone", top), lost = group("lost", gone);
  host(lost, "h lost");
  const std::string dead_host = host(top, "dead host");
  host(top, "live host");
  // The group lost and its host stay live rows, but their way up leads through a deleted group.
  // They must vanish with it and not move up to the top level.
  sql("UPDATE groups SET deleted_at = 'x' WHERE id = ?", {db::param(gone)});
  sql("UPDATE hosts SET deleted_at = 'x' WHERE id = ?", {db::param(dead_host)});
  EXPECT_EQ(names(h.call_ok("get_groups_tree")), json::parse(R"([["top", [], ["live host"]]])"));
}

TEST_F(GroupTree, EmptyIdsAndCirclesEndTheWalk) {
  // A group whose id is "" at the top level, one whose parent is "", and a circle.
  sql("INSERT INTO groups (id, name, parent_id, sort_order) VALUES ('', 'empty id', NULL, 0)");
  sql("INSERT INTO groups (id, name, parent_id, sort_order) VALUES ('p', 'parent empty', '', 1)");
  sql("INSERT INTO groups (id, name, parent_id, sort_order) VALUES ('a', 'a', NULL, 2)");
  sql("INSERT INTO groups (id, name, parent_id, sort_order) VALUES ('b', 'b', 'a', 0)");
  // Now a and b are each other's parent and neither is at the top level, so a walk that starts
  // from the top does not reach the circle.
  sql("UPDATE groups SET parent_id = 'b' WHERE id = 'a'");
  host("", "in empty");
  // An empty parent_id counts as no parent: p stands at the top level, not under the group whose
  // id is empty. A host with an empty group_id is still filed under that group.
  EXPECT_EQ(names(h.call_ok("get_groups_tree")),
            json::parse(R"([["empty id", [], ["in empty"]], ["parent empty", [], []]])"));
}

TEST_F(GroupTree, HostsReadInterleavedAreFiledInOrderUnderEachGroup) {
  // Each group's sort orders run 0, 1, 2..., so the library's order of all hosts
  // alternates between the groups; deleted hosts leave gaps.
  const std::string a = group("a"), b = group("b"), c = group("c", a);
  std::vector<std::string> dead;
  // Group c gets hosts at 0, 2 and 4, and b gets an extra one at 0 and 3. By the numbering above,
  // the live hosts of b end up with the orders 0, 2, 3, 4, 6 and 7.
  for (int i = 0; i < 6; ++i) {
    host(a, "a" + std::to_string(i));
    host(b, "b" + std::to_string(i));
    if (i % 2 == 0) host(c, "c" + std::to_string(i));
    if (i % 3 == 0) dead.push_back(host(b, "dead b" + std::to_string(i)));
  }
  // Deleted after the loop, so that the doomed hosts hold their sort orders while later ones are
  // added.
  for (const auto& id : dead)
    sql("UPDATE hosts SET deleted_at = 'x' WHERE id = ?", {db::param(id)});
  EXPECT_EQ(names(h.call_ok("get_groups_tree")), json::parse(R"([
    ["a", [["c", [], ["c0", "c2", "c4"]]], ["a0", "a1", "a2", "a3", "a4", "a5"]],
    ["b", [], ["b0", "b1", "b2", "b3", "b4", "b5"]]])"));
}

// A chain as deep as sync from another device can make it: built, written and freed
// without a stack frame per level. Every row is a commit of its own, so the database lives
// in memory-backed files, where a commit costs no disk flush.
TEST(DeepGroupTree, AHundredThousandDeepChainIsAnswered) {
  constexpr int kDepth = 100000;
  // Declared before the harness and so destroyed after it: the folder outlasts the databases in
  // use inside it.
  testing::TempDir data(std::filesystem::path("/dev/shm"));
  testing::HarnessOptions options;
  options.data_dir = data.path();
  testing::BackendHarness h(options);
  h.call_ok("initialize_user_session", {{"userId", "local"}});
  auto id_of = [](int level) { return "g" + std::to_string(level); };
  json groups = json::array();
  for (int i = 0; i < kDepth; ++i) {
    groups.push_back({{"id", id_of(i)},
                      {"name", "level " + std::to_string(i)},
                      {"parent_id", i == 0 ? json(nullptr) : json(id_of(i - 1))},
                      {"sort_order", 0},
                      {"created_at", "c"},
                      {"updated_at", "u"},
                      {"deleted_at", nullptr}});
  }
  ASSERT_EQ(h.call_ok("upsert_local_groups", {{"groups", std::move(groups)}}), json(nullptr));
  // The single host hangs from the last group, so the host count checked at each level also shows
  // that the bottom was reached.
  h.call_ok("create_host", {{"data", LibraryTest::host_input(id_of(kDepth - 1), "at the bottom")}});

  auto answer = h.invoke("get_groups_tree");
  ASSERT_TRUE(answer) << answer.error();
  const json tree = json::parse(answer->text);
  // A pointer moves down one level per turn. Copying or comparing json values nested this deep
  // would recurse through the levels.
  const json* level = &tree;
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(level->size(), 1u) << "level " << i;
    const json& node = level->front();
    ASSERT_EQ(node.at("group").at("id"), id_of(i));
    ASSERT_EQ(node.at("hosts").size(), i + 1 == kDepth ? 1u : 0u) << "level " << i;
    level = &node.at("children");
  }
  EXPECT_TRUE(level->empty());
}

TEST(GroupTreeBuild, EachNodeOwnsItsRecordsAndHostsAppearOnce) {
  records::Group g1{"g1", "one", std::nullopt, 0, "c", "u", std::nullopt};
  records::Group g2{"g2", "two", std::string("g1"), 0, "c", "u", std::nullopt};
  records::Host h1;
  h1.id = "h1";
  h1.group_id = "g2";
  records::Host h2 = h1;
  h2.id = "h2";
  h2.group_id = "missing";
  // The lists are temporaries, gone after this statement, so the checks below need nodes that keep
  // records of their own. h2 is filed under an id that no group has and must not appear.
  auto tree = library::build_group_tree({g1, g2}, {{"g2", {h1}}, {"missing", {h2}}});
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].group, g1);
  ASSERT_EQ(tree[0].children.size(), 1u);
  EXPECT_EQ(tree[0].children[0].group, g2);
  EXPECT_EQ(tree[0].children[0].hosts, std::vector<records::Host>{h1});
  EXPECT_TRUE(tree[0].hosts.empty());
}

}  // namespace
}  // namespace tarvix
