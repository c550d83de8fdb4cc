// Creating, renaming and soft-deleting groups, with the delete cascade.
#include "commands/library_test.h"

namespace tarvix {
namespace {

using nlohmann::json;
using testing::kForeignKeyFailed;
using testing::LibraryTest;

using GroupCommands = LibraryTest;

// Runs create_group, update_group and delete_group through the harness and checks the rows they
// leave behind. Deleting is soft: a group or host gets a deleted_at stamp, and the cascade goes
// down through live subgroups and their hosts as one unit. Direct SQL makes states the commands
// would not, such as marker stamps, a circle of parents or a trigger that refuses an update.
// tick() comes before a write whose new stamp must differ from an older one.
TEST_F(GroupCommands, CreateAnswersTheStoredRowAfterTheHighestLiveSibling) {
  json top = h.call_ok("create_group", {{"name", ""}});
  EXPECT_EQ(top["name"], "");
  EXPECT_TRUE(top["parent_id"].is_null());
  EXPECT_EQ(top["sort_order"], 0);
  EXPECT_TRUE(top["deleted_at"].is_null());
  EXPECT_EQ(top["created_at"], top["updated_at"]);
  // A null parentId means the top level just as a missing one does, so this group follows the
  // first and gets 1.
  EXPECT_EQ(h.call_ok("create_group", {{"name", "n"}, {"parentId", nullptr}})["sort_order"], 1);

  const std::string parent = top["id"];
  EXPECT_EQ(h.call_ok("create_group", {{"name", " spaced "}, {"parentId", parent}})["sort_order"],
            0);
  // Gives the three children the orders 1, 5 and 9; the one at 9 is then deleted. The highest live
  // order is 5, so the next child gets 6, neither the number of children nor 10.
  for (int order : {1, 5, 9}) {
    const std::string id = group("c", parent);
    sql("UPDATE groups SET sort_order = ? WHERE id = ?", {db::param(order), db::param(id)});
  }
  sql("UPDATE groups SET deleted_at = 'x' WHERE sort_order = 9");
  json child = h.call_ok("create_group", {{"name", "c"}, {"parentId", parent}});
  EXPECT_EQ(child["sort_order"], 6);
  EXPECT_EQ(child["parent_id"], parent);
  // The name is stored with its blanks, not trimmed.
  EXPECT_EQ(text("SELECT name AS v FROM groups WHERE sort_order = 0 AND parent_id = ?", {parent}),
            " spaced ");
}

TEST_F(GroupCommands, ParentMustNameAGroupButMayBeDeleted) {
  for (const std::string parent : {"no-such-group", ""}) {
    auto r = h.invoke("create_group", {{"name", "x"}, {"parentId", parent}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kForeignKeyFailed);
  }
  // The refused calls left no row behind.
  EXPECT_EQ(number("SELECT count(*) AS v FROM groups"), 0);

  const std::string gone = group("gone");
  // Deleted together with its parent below, so it no longer counts as a sibling and the next child
  // starts at 0 again.
  group("dead child", gone);
  ASSERT_EQ(h.call_ok("delete_group", {{"id", gone}}), nullptr);
  json under = h.call_ok("create_group", {{"name", "x"}, {"parentId", gone}});
  EXPECT_EQ(under["parent_id"], gone);
  EXPECT_EQ(under["sort_order"], 0);
  // The new group is live, but it hangs under a deleted parent and so does not show in the tree.
  EXPECT_EQ(h.call_ok("get_groups_tree"), json::array());
}

TEST_F(GroupCommands, UpdateRenamesWhateverTheStateAndIgnoresUnknownIds) {
  const std::string id = group("old");
  // A marker no clock would produce, so the check below can tell an untouched stamp from a new
  // one.
  sql("UPDATE groups SET deleted_at = 'then' WHERE id = ?", {db::param(id)});
  tick();
  EXPECT_EQ(h.call_ok("update_group", {{"id", id}, {"name", "new"}}), nullptr);
  auto row = *pool->fetch_one("SELECT * FROM groups WHERE id = ?", {id});
  EXPECT_EQ(*row.text("name"), "new");
  EXPECT_EQ(*row.optional_text("deleted_at"), "then");
  EXPECT_GT(*row.text("updated_at"), *row.text("created_at"));
  // An unknown id is answered like a success and creates nothing.
  EXPECT_EQ(h.call_ok("update_group", {{"id", "nope"}, {"name", "x"}}), nullptr);
  EXPECT_EQ(number("SELECT count(*) AS v FROM groups WHERE name = 'x'"), 0);
}

TEST_F(GroupCommands, DeleteCascadesThroughLiveSubgroupsAndTheirHosts) {
  // The groups form the chain root, a, b, with one live host in each; other stands apart with its
  // own host and must survive.
  const std::string root = group("root"), a = group("a", root), b = group("b", a);
  const std::string other = group("other");
  const std::string h_root = host(root, "r"), h_a = host(a, "a"), h_b = host(b, "b");
  const std::string h_other = host(other, "o");
  const std::string old_host = host(b, "already gone");
  // A host deleted before the cascade keeps its old stamps, so the time of its own deletion is not
  // overwritten.
  sql("UPDATE hosts SET deleted_at = 'earlier', updated_at = 'earlier' WHERE id = ?",
      {db::param(old_host)});

  EXPECT_EQ(h.call_ok("delete_group", {{"id", root}}), nullptr);
  EXPECT_EQ(number("SELECT count(*) AS v FROM groups WHERE deleted_at IS NULL"), 1);
  EXPECT_EQ(text("SELECT id AS v FROM groups WHERE deleted_at IS NULL"), other);
  EXPECT_EQ(number("SELECT count(*) AS v FROM hosts WHERE deleted_at IS NULL"), 1);
  EXPECT_EQ(text("SELECT id AS v FROM hosts WHERE deleted_at IS NULL"), h_other);
  EXPECT_EQ(text("SELECT deleted_at AS v FROM hosts WHERE id = ?", {old_host}), "earlier");
  EXPECT_EQ(text("SELECT updated_at AS v FROM hosts WHERE id = ?", {old_host}), "earlier");
  (void)h_root, (void)h_a, (void)h_b;

  // A second call finds nothing live below and stamps only the given group again.
  const auto a_stamp = text("SELECT deleted_at AS v FROM groups WHERE id = ?", {a});
  const auto root_stamp = text("SELECT deleted_at AS v FROM groups WHERE id = ?", {root});
  tick();
  EXPECT_EQ(h.call_ok("delete_group", {{"id", root}}), nullptr);
  EXPECT_EQ(text("SELECT deleted_at AS v FROM groups WHERE id = ?", {a}), a_stamp);
  // Text comparison is enough here, as a later stamp sorts after an earlier one.
  EXPECT_GT(*text("SELECT deleted_at AS v FROM groups WHERE id = ?", {root}), *root_stamp);
}

TEST_F(GroupCommands, DeleteStopsAtASubgroupThatIsAlreadyDeleted) {
  // The chain is root, dead, below. Only dead is marked, by SQL, so below and its host are still
  // live underneath it.
  const std::string root = group("root"), dead = group("dead", root), below = group("below", dead);
  const std::string h_below = host(below, "x");
  sql("UPDATE groups SET deleted_at = 'earlier' WHERE id = ?", {db::param(dead)});
  EXPECT_EQ(h.call_ok("delete_group", {{"id", root}}), nullptr);
  EXPECT_EQ(text("SELECT deleted_at AS v FROM groups WHERE id = ?", {dead}), "earlier");
  // The walk does not pass through a deleted group, so what lies beneath it stays unstamped even
  // though root is gone.
  EXPECT_EQ(text("SELECT deleted_at AS v FROM groups WHERE id = ?", {below}), std::nullopt);
  EXPECT_EQ(text("SELECT deleted_at AS v FROM hosts WHERE id = ?", {h_below}), std::nullopt);
}

TEST_F(GroupCommands, DeleteOfAnUnknownIdChangesNothing) {
  // A live group that a delete without a proper match on the id would stamp.
  group("g");
  EXPECT_EQ(h.call_ok("delete_group", {{"id", "nope"}}), nullptr);
  EXPECT_EQ(number("SELECT count(*) AS v FROM groups WHERE deleted_at IS NOT NULL"), 0);
}

TEST_F(GroupCommands, DeleteEndsOnParentLinksThatRunInACircle) {
  // Such links can only come from outside (sync); moves refuse to make them.
  const std::string a = group("a"), b = group("b", a), c = group("c", b);
  // Closes the circle: b is under a, c under b, and now a under c. A walk that followed links
  // without noticing groups already handled would never end.
  sql("UPDATE groups SET parent_id = ? WHERE id = ?", {db::param(c), db::param(a)});
  const std::string in_c = host(c, "x");
  EXPECT_EQ(h.call_ok("delete_group", {{"id", a}}), nullptr);
  EXPECT_EQ(number("SELECT count(*) AS v FROM groups WHERE deleted_at IS NULL"), 0);
  // The host in the last group of the circle is reached too, so the walk does not end too early.
  EXPECT_EQ(text("SELECT deleted_at AS v FROM hosts WHERE id = ?", {in_c}).has_value(), true);
}

TEST_F(GroupCommands, ACascadeThatFailsPartWayChangesNothingAndCanRunAgain) {
  const std::string root = group("root"), a1 = group("a1", root), a2 = group("a2", root);
  const std::string deep = group("deep", a2);
  host(root, "r");
  host(a1, "w");
  host(a2, "x");
  host(deep, "y");
  // Taken before the tick, so any stamp left behind by the failed delete would differ from this
  // copy.
  const auto before = library_rows();
  tick();
  // A refusal of the database half-way: the given group and its hosts, and a2's hosts, are
  // updated before a2 itself is refused.
  sql("CREATE TRIGGER refuse BEFORE UPDATE OF deleted_at ON groups WHEN NEW.id = '" + a2 +
      "' BEGIN SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed'); END");
  auto r = h.invoke("delete_group", {{"id", root}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("FOREIGN KEY constraint failed"), std::string::npos) << r.error();
  // In SQLite, RAISE(ABORT) undoes only the statement that fired the trigger. The updates made
  // before it go back only because the whole cascade is rolled back.
  EXPECT_EQ(library_rows(), before);

  sql("DROP TRIGGER refuse");
  // With the trigger gone the same call completes, so the failure left neither an open transaction
  // nor half-deleted groups that would stop the walk.
  EXPECT_EQ(h.call_ok("delete_group", {{"id", root}}), nullptr);
  EXPECT_EQ(number("SELECT count(*) AS v FROM groups WHERE deleted_at IS NULL"), 0);
  EXPECT_EQ(number("SELECT count(*) AS v FROM hosts WHERE deleted_at IS NULL"), 0);
}

}  // namespace
}  // namespace tarvix
