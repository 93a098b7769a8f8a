/*
 * Exercises structure values: named fields held in first-write order, found without regard to
 * case, and owned by TVar through a reference count. FindOrAddVarField turns a name into a
 * registry record, and a field can be reached by that record or by the plain text. Tests create a
 * structure inside a TVar, share it with Assign, split sharers with MakeUnique or EmptyObject, and
 * clone it with AssignObject. The fixture resets two global counters first and expects zero in
 * both at the end, so tests clear the variables they fill before returning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/UExprTp.h"
#include "runtime/live_counters.h"
#include "runtime/struc.h"
#include "standins.h"
#include "tests/support/messages.h"

using namespace torvan;
using torvan::test::Counted;
using torvan::test::MessageOf;

namespace {

// The cast is unchecked, so v must already hold a structure. The pointer is borrowed: it stays
// usable only while some holder keeps the structure alive.
TStruc* StrucOf(const TVar& v) {
  return static_cast<TStruc*>(v.RefObject());
}

// Follows the Next links from First, so the result shows the order the structure keeps, in the
// registry's upper-case spelling.
std::vector<std::string> FieldNames(const TStruc& s) {
  std::vector<std::string> names;
  for (const TStruc::TNode* n = s.First(); n; n = n->Next)
    names.push_back(n->Name->Name.str());
  return names;
}

class TStrucTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Called for its effect on the counter; the returned count is dropped. Both counters are
    // global, so what one test leaves must not be charged to the next.
    LiveCounters().Take(lkStruc);
    Counted::Alive = 0;
  }
  void TearDown() override {
    EXPECT_EQ(LiveCounters().Peek(lkStruc), 0) << "a structure leaked or was freed twice";
    EXPECT_EQ(Counted::Alive, 0) << "a nested array leaked or was freed twice";
  }
};

TEST_F(TStrucTest, FieldNamesAreUpperCasedOnceWithStableRecordsAndNumbers) {
  TVarField* lower = FindOrAddVarField("total_sum");
  EXPECT_EQ(lower->Name, "TOTAL_SUM");
  EXPECT_EQ(FindOrAddVarField("Total_Sum"), lower);
  EXPECT_EQ(VarFields().Find("TOTAL_sum"), lower);
  // The code page's own letters fold too (e-acute and E-acute).
  EXPECT_EQ(FindOrAddVarField("caf\xe9"), FindOrAddVarField("CAF\xc9"));

  ASSERT_GE(lower->Number, 1);
  EXPECT_EQ(VarFields().ByNumber(lower->Number), lower);
  // Numbers run from 1 to Count(); just outside that range ByNumber gives null.
  EXPECT_EQ(VarFields().ByNumber(0), nullptr);
  EXPECT_EQ(VarFields().ByNumber(VarFields().Count() + 1), nullptr);
  EXPECT_EQ(VarFields().Find("never_used_by_anyone"), nullptr);

  // Compiled code keeps the records' addresses: adding many names moves none.
  int32_t before = VarFields().Count();
  // The exact rise of 5000 below holds only while no other code has registered a filler name in
  // this process.
  for (int i = 0; i < 5000; ++i)
    FindOrAddVarField("filler" + std::to_string(i));
  EXPECT_EQ(VarFields().Count(), before + 5000);
  EXPECT_EQ(FindOrAddVarField("TOTAL_SUM"), lower);
  EXPECT_EQ(lower->Name, "TOTAL_SUM");
  TVarField* last = VarFields().ByNumber(VarFields().Count());
  EXPECT_EQ(last->Name, "FILLER4999");
}

TEST_F(TStrucTest, FieldsKeepFirstWriteOrderAndNewOnesGoToTheEnd) {
  TVar v;
  TStruc* s = TStruc::Create(v, false);
  EXPECT_EQ(v.Kind, vkStruct);
  EXPECT_FALSE(v.IsTemporary());
  s->SetFieldInt("c", 1);
  s->SetFieldString("a", "x");
  s->SetFieldFloat("b", 2.5L);
  s->SetFieldInt("A", 7); // rewriting keeps the place
  EXPECT_EQ(FieldNames(*s), (std::vector<std::string>{"C", "A", "B"}));

  // Dropping the last field and adding one must append after the new last.
  s->RemoveField("b");
  s->SetFieldInt("d", 4);
  s->RemoveField("C");
  s->SetFieldInt("c", 5);
  // From C A B: dropping B leaves C A, adding D gives C A D, dropping the head C gives A D, and C
  // then comes back at the end as a new field.
  EXPECT_EQ(FieldNames(*s), (std::vector<std::string>{"A", "D", "C"}));
  EXPECT_EQ(s->FieldCount(), 3);
  EXPECT_EQ(s->GetFieldInt("a"), 7);
  EXPECT_EQ(s->GetFieldInt("c"), 5);
  v.Clear();
}

TEST_F(TStrucTest, NamesThatDifferOnlyInCaseReachTheSameField) {
  TVar v;
  TStruc* s = TStruc::Create(v, true);
  // Passing true to Create shows as -1 in V2, the same mark AssignObject sets for a true second
  // argument.
  EXPECT_EQ(v.V2, -1);
  s->SetFieldString("Total", "12");
  EXPECT_TRUE(s->HasField("TOTAL"));
  EXPECT_TRUE(s->HasField(FindOrAddVarField("total")));
  EXPECT_EQ(s->GetFieldString("tOtAl"), "12");
  EXPECT_EQ(s->GetFieldInt("total"), 12);
  s->SetFieldInt("TOTAL", 3);
  EXPECT_EQ(s->FieldCount(), 1);
  // Addresses are compared, not values: both spellings must lead to one and the same variable.
  EXPECT_EQ(&s->FieldValue(FindOrAddVarField("total"), true),
            &s->FieldValue(FindOrAddVarField("Total"), true));
  v.Clear();
}

TEST_F(TStrucTest, ReadingAMissingFieldFailsAndWritingCreatesIt) {
  TVar v;
  TStruc* s = TStruc::Create(v, false);
  const TVarField* speed = FindOrAddVarField("Speed");
  EXPECT_EQ(MessageOf([&] { s->FieldValue(speed, true); }),
            "Attempt to read uninitialised field (SPEED). Assign a value first.");
  EXPECT_EQ(MessageOf([&] { s->GetFieldInt("speed"); }),
            "Attempt to read uninitialised field (SPEED). Assign a value first.");
  // A name no code ever used is missing all the same.
  EXPECT_EQ(MessageOf([&] { s->GetFieldString("zz_unheard_of"); }),
            "Attempt to read uninitialised field (ZZ_UNHEARD_OF). Assign a value first.");
  EXPECT_FALSE(s->HasField("zz_unheard_of"));
  EXPECT_EQ(s->FieldCount(), 0);

  // With false as second argument a missing field is created as a string; with true, as above, it
  // raises.
  TVar& created = s->FieldValue(speed, false);
  EXPECT_EQ(created.Kind, vkString);
  EXPECT_EQ(created.Text, "");
  EXPECT_EQ(&s->FieldValue(speed, true), &created);

  EXPECT_EQ(MessageOf([&] { s->RemoveField("Weight"); }), "Field(s) (WEIGHT) not found");
  EXPECT_EQ(MessageOf([&] { s->RemoveField(FindOrAddVarField("height")); }),
            "Field(s) (HEIGHT) not found");
  v.Clear();
}

TEST_F(TStrucTest, WritingAFieldReleasesWhatItHeld) {
  TVar v;
  TStruc* s = TStruc::Create(v, false);
  // The array lives in the field's variable, so Alive drops to 0 only if overwriting the field
  // releases the old value.
  Counted::Make(s->FieldValue(FindOrAddVarField("list"), false));
  EXPECT_EQ(Counted::Alive, 1);
  s->SetFieldString("list", "plain now");
  EXPECT_EQ(Counted::Alive, 0);
  EXPECT_EQ(s->GetFieldString("list"), "plain now");

  Counted::Make(s->FieldValue(FindOrAddVarField("other"), false));
  s->RemoveField("OTHER");
  EXPECT_EQ(Counted::Alive, 0);
  v.Clear();
}

TEST_F(TStrucTest, WritingOneOfTwoSharersLeavesTheOther) {
  TVar a, b;
  TStruc::Create(a, false)->SetFieldInt("x", 1);
  b.Assign(a);
  ASSERT_EQ(b.RefObject(), a.RefObject());
  EXPECT_EQ(a.RefObject()->RefCount, 2);

  // Setters write into the shared object itself, so b needs its own copy first; otherwise a would
  // see x become 2.
  b.MakeUnique();
  ASSERT_NE(b.RefObject(), a.RefObject());
  EXPECT_EQ(a.RefObject()->RefCount, 1);
  EXPECT_EQ(b.RefObject()->RefCount, 1);
  StrucOf(b)->SetFieldInt("x", 2);
  StrucOf(b)->SetFieldInt("y", 3);

  EXPECT_EQ(StrucOf(a)->GetFieldInt("x"), 1);
  EXPECT_FALSE(StrucOf(a)->HasField("y"));
  EXPECT_EQ(StrucOf(b)->GetFieldInt("x"), 2);
  EXPECT_EQ(LiveCounters().Peek(lkStruc), 2);
  a.Clear();
  b.Clear();
}

TEST_F(TStrucTest, NestedContentsOfACloneAreCopiedOnlyWhenWritten) {
  TVar a;
  TStruc* sa = TStruc::Create(a, false);
  // list and inner stay valid as plain pointers because a's structure holds a reference to each
  // until a is cleared.
  Counted* list = Counted::Make(sa->FieldValue(FindOrAddVarField("list"), false));
  list->Items.push_back(TVar::FromInt(10));
  TVar& innerOwner = sa->FieldValue(FindOrAddVarField("inner"), false);
  TStruc::Create(innerOwner, false)->SetFieldInt("deep", 1);
  TStruc* inner = StrucOf(innerOwner);
  sa->SetFieldString("name", "first");

  TVar b;
  b.Assign(a);
  b.MakeUnique();
  TStruc* sb = StrucOf(b);
  ASSERT_NE(sb, sa);
  EXPECT_EQ(FieldNames(*sb), (std::vector<std::string>{"LIST", "INNER", "NAME"}));
  // Shared, one more holder each; nothing copied yet.
  TVar& listOfB = sb->FieldValue(FindOrAddVarField("list"), true);
  TVar& innerOfB = sb->FieldValue(FindOrAddVarField("inner"), true);
  EXPECT_EQ(listOfB.RefObject(), list);
  EXPECT_EQ(list->RefCount, 2);
  EXPECT_EQ(innerOfB.RefObject(), inner);
  EXPECT_EQ(inner->RefCount, 2);
  EXPECT_FALSE(listOfB.IsTemporary());
  EXPECT_EQ(Counted::Alive, 1);

  // Writing the array through the clone copies it there only.
  listOfB.MakeUnique();
  static_cast<Counted*>(listOfB.RefObject())->Items[0].SetInt(20);
  EXPECT_EQ(Counted::Alive, 2);
  EXPECT_EQ(list->RefCount, 1);
  EXPECT_EQ(list->Items[0].GetInt(), 10);

  innerOfB.MakeUnique();
  StrucOf(innerOfB)->SetFieldInt("deep", 2);
  EXPECT_EQ(inner->GetFieldInt("deep"), 1);
  EXPECT_EQ(inner->RefCount, 1);
  EXPECT_EQ(StrucOf(innerOfB)->GetFieldInt("deep"), 2);

  // a was the last holder of the original array, so it goes; the copy made for b remains.
  a.Clear();
  EXPECT_EQ(Counted::Alive, 1);
  b.Clear();
}

TEST_F(TStrucTest, CopyingAssignmentClonesWithTheRequestedMark) {
  TVar a, kept, plain;
  TStruc::Create(a, false)->SetFieldInt("n", 5);
  // The second argument picks the mark on the copy: true leaves -1 in V2, false 0. The copy is
  // independent either way, so a keeps a count of 1.
  kept.AssignObject(a, true);
  plain.AssignObject(a, false);
  EXPECT_EQ(kept.V2, -1);
  EXPECT_EQ(plain.V2, 0);
  EXPECT_NE(kept.RefObject(), a.RefObject());
  EXPECT_EQ(StrucOf(kept)->GetFieldInt("n"), 5);
  EXPECT_EQ(StrucOf(plain)->GetFieldInt("n"), 5);
  EXPECT_EQ(a.RefObject()->RefCount, 1);
  for (TVar* v : {&a, &kept, &plain})
    v->Clear();
}

TEST_F(TStrucTest, EmptyingForReuseSparesOtherHolders) {
  TVar a, b;
  TStruc* s = TStruc::Create(a, false);
  s->SetFieldInt("k", 1);
  b.Assign(a);
  b.EmptyObject(); // shared: a fresh empty structure takes b's place
  EXPECT_NE(StrucOf(b), s);
  EXPECT_EQ(StrucOf(b)->FieldCount(), 0);
  EXPECT_EQ(s->GetFieldInt("k"), 1);
  EXPECT_EQ(s->RefCount, 1);
  b.Clear();

  a.EmptyObject(); // sole holder: emptied in place
  EXPECT_EQ(StrucOf(a), s);
  EXPECT_EQ(s->FieldCount(), 0);
  a.Clear();
}

} // namespace

// Many fields go through an index of their own; random writes, reads and
// removals must find exactly the fields a plain ordered list holds, in
// the order they were first written, whatever the index's collisions and
// shifts on removal.
TEST_F(TStrucTest, ManyFieldsWrittenReadAndRemovedAgreeWithAPlainList) {
  TVar holder;
  TStruc* s = TStruc::Create(holder, false);
  std::vector<std::pair<std::string, int32_t>> model; // in first-write order
  // A fixed seed makes each run repeat the same steps, so a failure can be reproduced. It must not
  // be zero: the shifts and xors in next would then yield zero for ever.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int step = 0; step < 60000; ++step) {
    // Names from a pool of 3,000, in mixed case: the table grows, shrinks
    // below the index's threshold and grows again.
    const uint64_t r = next();
    std::string name = "f" + std::to_string(r % 3000);
    if (r & 0x10000) name[0] = 'F';
    std::string upper = name;
    upper[0] = 'F';
    // Looked up before the structure is touched, so in describes the state the operation should
    // meet.
    auto in = std::find_if(model.begin(), model.end(), [&](auto& f) { return f.first == upper; });
    // Different bits of r choose the name, its case and the operation. Of the four cases two
    // write, one checks and one removes.
    switch ((r >> 20) % 4) {
    case 0:
    case 1:
      s->SetFieldInt(name, static_cast<int32_t>(step));
      if (in == model.end())
        model.emplace_back(upper, step);
      else
        in->second = step;
      break;
    case 2:
      ASSERT_EQ(s->HasField(name), in != model.end()) << name;
      if (in != model.end()) {
        ASSERT_EQ(s->GetFieldInt(name), in->second) << name;
      }
      break;
    case 3:
      if (in == model.end()) {
        EXPECT_THROW(s->RemoveField(name), std::exception);
      } else {
        s->RemoveField(name);
        model.erase(in);
      }
      break;
    }
    // Happens at steps 19999, 39999 and 59999, taking fields from the end until no more than five
    // are left.
    if (step % 20000 == 19999) {
      // Empty it most of the way, through the removals above's path.
      while (model.size() > 5) {
        s->RemoveField(model.back().first);
        model.pop_back();
      }
    }
  }
  std::vector<std::string> expected;
  for (auto& f : model)
    expected.push_back(f.first);
  EXPECT_EQ(FieldNames(*s), expected);
  EXPECT_EQ(s->FieldCount(), static_cast<int32_t>(model.size()));
  holder.Clear();
}
