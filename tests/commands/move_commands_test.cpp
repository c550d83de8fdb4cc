// Moving hosts and groups: insertion at the clamped index, renumbering, cycle refusals.
#include "commands/library_test.h"

namespace tarvix {
namespace {

using nlohmann::json;
using testing::kForeignKeyFailed;
using testing::LibraryTest;
using Orders = std::map<std::string, std::int64_t>;

using MoveCommands = LibraryTest;

TEST_F(MoveCommands, HostLandsAtTheClampedIndexAndTheListIsNumberedFromZero) {
  struct Case {
    int index;
    std::vector<std::string> order;  // names after the move
  };
  const Case cases[] = {
      {0, {"C", "A", "B"}},  {1, {"A", "C", "B"}},  {2, {"A", "B", "C"}},
      {99, {"A", "B", "C"}}, {-5, {"C", "A", "B"}},
  };
  for (const auto& c : cases) {
    const std::string g = group("G");
    host(g, "A");
    host(g, "B");
    const std::string moved = host(g, "C");
    EXPECT_EQ(h.call_ok("move_host", {{"id", moved}, {"newGroupId", g}, {"newIndex", c.index}}),
              nullptr);
    auto rows = *pool->fetch_all(
        "SELECT name, sort_order FROM hosts WHERE group_id = ? ORDER BY sort_order", {g});
    std::vector<std::string> names;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      names.push_back(*rows[i].text("name"));
      EXPECT_EQ(*rows[i].int32("sort_order"), static_cast<int>(i)) << c.index;
    }
    EXPECT_EQ(names, c.order) << "index " << c.index;
  }
}

TEST_F(MoveCommands, MoveToAnotherGroupLeavesAGapBehind) {
  const std::string g1 = group("G1"), g2 = group("G2");
  const std::string a = host(g1, "a"), x = host(g1, "x"), c = host(g1, "c");
  EXPECT_EQ(h.call_ok("move_host", {{"id", x}, {"newGroupId", g2}, {"newIndex", 3}}), nullptr);
  EXPECT_EQ(sort_orders("hosts", "group_id = ?", {g1}), (Orders{{a, 0}, {c, 2}}));
  EXPECT_EQ(sort_orders("hosts", "group_id = ?", {g2}), (Orders{{x, 0}}));
}

TEST_F(MoveCommands, EveryRowOfTheTargetIsRenumberedAndRestampedButDeletedOnesKeepTheirPlace) {
  const std::string g = group("G");
  const std::string a = host(g, "a"), b = host(g, "b"), c = host(g, "c"), dead = host(g, "dead");
  const std::string moved = host(group("other"), "m");
  sql("UPDATE hosts SET sort_order = CASE id WHEN ? THEN 0 WHEN ? THEN 4 WHEN ? THEN 9 "
      "ELSE 1 END, updated_at = 'old' WHERE group_id = ?",
      {db::param(a), db::param(b), db::param(c), db::param(g)});
  sql("UPDATE hosts SET deleted_at = 'x' WHERE id = ?", {db::param(dead)});
  EXPECT_EQ(h.call_ok("move_host", {{"id", moved}, {"newGroupId", g}, {"newIndex", 2}}), nullptr);
  EXPECT_EQ(sort_orders("hosts", "group_id = ?", {g}),
            (Orders{{a, 0}, {b, 1}, {moved, 2}, {c, 3}, {dead, 1}}));
  EXPECT_EQ(number("SELECT count(*) AS v FROM hosts WHERE updated_at = 'old'"), 1);
  EXPECT_EQ(text("SELECT updated_at AS v FROM hosts WHERE id = ?", {dead}), "old");
}

TEST_F(MoveCommands, UnknownTargetsAndIds) {
  const std::string g = group("G");
  const std::string a = host(g, "a"), b = host(g, "b");
  sql("UPDATE hosts SET sort_order = 7 WHERE id = ?", {db::param(b)});

  // A target group that names no row: the only statement is refused.
  auto r = h.invoke("move_host", {{"id", a}, {"newGroupId", "no-such-group"}, {"newIndex", 0}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kForeignKeyFailed);
  EXPECT_EQ(text("SELECT group_id AS v FROM hosts WHERE id = ?", {a}), g);

  // A moved id that names no row: the target list is renumbered all the same.
  EXPECT_EQ(h.call_ok("move_host", {{"id", "ghost"}, {"newGroupId", g}, {"newIndex", 0}}), nullptr);
  EXPECT_EQ(sort_orders("hosts", "group_id = ?", {g}), (Orders{{a, 1}, {b, 2}}));

  r = h.invoke("move_group", {{"id", g}, {"newParentId", "no-such-parent"}, {"newIndex", 0}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kForeignKeyFailed);
  EXPECT_EQ(text("SELECT parent_id AS v FROM groups WHERE id = ?", {g}), std::nullopt);
}

TEST_F(MoveCommands, AGroupCannotGoUnderItselfOrItsDescendants) {
  const std::string r = group("R"), a = group("A", r), b = group("B", a);
  struct Case {
    std::string id;
    std::string parent;
    const char* error;
  };
  const Case refused[] = {
      {r, r, "Cannot move a group under itself"},
      {r, b, "Cannot move a group under its own descendant"},
      {r, a, "Cannot move a group under its own descendant"},
      {a, b, "Cannot move a group under its own descendant"},
  };
  for (const auto& c : refused) {
    auto answer =
        h.invoke("move_group", {{"id", c.id}, {"newParentId", c.parent}, {"newIndex", 0}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.error);
  }
  // A soft-deleted link still counts.
  sql("UPDATE groups SET deleted_at = 'x' WHERE id = ?", {db::param(a)});
  auto answer = h.invoke("move_group", {{"id", r}, {"newParentId", b}, {"newIndex", 0}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Cannot move a group under its own descendant");
  EXPECT_EQ(text("SELECT parent_id AS v FROM groups WHERE id = ?", {r}), std::nullopt);

  EXPECT_EQ(h.call_ok("move_group", {{"id", b}, {"newParentId", nullptr}, {"newIndex", 0}}),
            nullptr);
  EXPECT_EQ(text("SELECT parent_id AS v FROM groups WHERE id = ?", {b}), std::nullopt);
  EXPECT_EQ(sort_orders("groups", "parent_id IS NULL"), (Orders{{b, 0}, {r, 1}}));
}

TEST_F(MoveCommands, GroupMovesRenumberTheTargetLevel) {
  const std::string a = group("a"), b = group("b"), c = group("c");
  const std::string child = group("child", a);
  // Omitted parent means the top level.
  EXPECT_EQ(h.call_ok("move_group", {{"id", child}, {"newIndex", 1}}), nullptr);
  EXPECT_EQ(sort_orders("groups", "parent_id IS NULL"),
            (Orders{{a, 0}, {child, 1}, {b, 2}, {c, 3}}));
  EXPECT_EQ(h.call_ok("move_group", {{"id", a}, {"newParentId", c}, {"newIndex", -1}}), nullptr);
  EXPECT_EQ(sort_orders("groups", "parent_id IS NULL"), (Orders{{child, 1}, {b, 2}, {c, 3}}));
  EXPECT_EQ(sort_orders("groups", "parent_id = ?", {c}), (Orders{{a, 0}}));

  // An empty parent id walks one step, finds no row, and the reference is refused.
  auto r = h.invoke("move_group", {{"id", b}, {"newParentId", ""}, {"newIndex", 0}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kForeignKeyFailed);
}

TEST_F(MoveCommands, AncestorWalkEndsOnALoopThatTheGroupIsNotPartOf) {
  // Parent links in a circle, as only synced data could make them.
  const std::string p = group("p"), q = group("q", p), moved = group("moved");
  sql("UPDATE groups SET parent_id = ? WHERE id = ?", {db::param(q), db::param(p)});
  sql("INSERT INTO groups (id, name, parent_id) VALUES ('', 'self', '')");
  for (const std::string& parent : {p, std::string()}) {
    EXPECT_EQ(h.call_ok("move_group", {{"id", moved}, {"newParentId", parent}, {"newIndex", 0}}),
              nullptr);
    EXPECT_EQ(text("SELECT parent_id AS v FROM groups WHERE id = ?", {moved}), parent);
  }
  // A loop through the moved group is still refused.
  auto r = h.invoke("move_group", {{"id", q}, {"newParentId", p}, {"newIndex", 0}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Cannot move a group under its own descendant");
}

TEST_F(MoveCommands, AFailureMidwayLeavesTheLibraryAsItWas) {
  const std::string g = group("G"), other = group("other");
  const std::string a = host(g, "a"), b = host(g, "b"), c = host(g, "c");
  sql("INSERT INTO ssh_keys (id, name) VALUES ('k', 'K')");
  sql("UPDATE hosts SET auth_type = 'key', key_id = 'k' WHERE id = ?", {db::param(c)});
  struct Case {
    std::string table, refused_id;  // the row whose update a trigger refuses
    std::string command;
    json args;
  };
  // In each, other statements of the command run before the refused one.
  const Case cases[] = {
      {"hosts", a, "move_host", {{"id", a}, {"newGroupId", g}, {"newIndex", 2}}},
      {"groups", g, "move_group", {{"id", other}, {"newIndex", 0}}},
      {"ssh_keys", "k", "delete_ssh_key", {{"id", "k"}}},
  };
  for (const auto& step : cases) {
    SCOPED_TRACE(step.command);
    sql("CREATE TRIGGER refuse BEFORE UPDATE ON " + step.table + " WHEN OLD.id = '" +
        step.refused_id + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto before = library_rows();
    tick();
    auto r = h.invoke(step.command, step.args);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("refused"), std::string::npos) << r.error();
    EXPECT_EQ(library_rows(), before);
    sql("DROP TRIGGER refuse");
  }
  // Without the trigger the same move applies in full.
  EXPECT_EQ(h.call_ok("move_host", {{"id", a}, {"newGroupId", g}, {"newIndex", 2}}), nullptr);
  EXPECT_EQ(sort_orders("hosts", "group_id = ?", {g}), (Orders{{b, 0}, {c, 1}, {a, 2}}));
}

}  // namespace
}  // namespace tarvix
