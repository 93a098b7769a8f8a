// The records of compiled form definitions, and how a code object is
// found by the identity number its definition texts carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "runtime/codes.h"
#include "runtime/errors.h"
#include "runtime/form_defs.h"

using namespace torvan;

namespace {

TEST(FormDefs, EachPropertyHoldsTheTypeOfItsId) {
  const std::set<int32_t> texts = {prFONTName,      prText, prLABText,   prLISTITEMS, prACTIVEPAGE,
                                   prACTIVECONTROL, prHINT, prCHARTDATA, prTABS};
  for (int32_t id = 0; id < kPropTypeCodes; ++id)
    EXPECT_EQ(IsStringProperty(id), texts.count(id) == 1) << id;

  TProperties p;
  p.SetNumber(prWidth, 120);
  p.SetText(prText, "Caption");
  // A write of the other type goes nowhere.
  p.SetText(prWidth, "7");
  p.SetNumber(prText, 7);
  p.SetNumber(kPropTypeCodes, 1);
  p.SetGiven(-1);
  EXPECT_EQ(p.Number(prWidth), 120);
  EXPECT_EQ(p.Text(prWidth), "");
  EXPECT_EQ(p.Text(prText), "Caption");
  EXPECT_EQ(p.Number(prText), 0);
  EXPECT_EQ(p.ValueText(prWidth), "120");
  EXPECT_EQ(p.ValueText(prText), "Caption");
  EXPECT_FALSE(p.Given(prWidth));
  p.SetGiven(prWidth);
  EXPECT_TRUE(p.Given(prWidth));
  EXPECT_FALSE(p.Given(kPropTypeCodes));

  TProperties copy = p;
  EXPECT_TRUE(copy == p);
  copy.SetGiven(prText);
  EXPECT_FALSE(copy == p);
  copy.Clear();
  EXPECT_TRUE(copy == TProperties());
}

TEST(FormDefs, CodesAreFoundByAnIdentityNeverGivenTwice) {
  auto* first = new TCodes;
  const int32_t identity = first->Identity;
  EXPECT_EQ(TCodes::FindByIdentity(identity), first);
  delete first;
  EXPECT_EQ(TCodes::FindByIdentity(identity), nullptr);
  TCodes second;
  EXPECT_GT(second.Identity, identity);
  EXPECT_EQ(TCodes::FindByIdentity(second.Identity), &second);
  EXPECT_EQ(TCodes::FindByIdentity(0), nullptr);
}

// Many codes made and freed in a random order, the table growing and
// closing its holes meanwhile: every live code is still found, every freed
// one never again.
TEST(FormDefs, ManyCodesMadeAndFreedInAnyOrderAreFoundWhileTheyLive) {
  std::mt19937 random(20261214);
  std::vector<TCodes*> live;
  std::vector<int32_t> gone;
  auto check = [&] {
    for (TCodes* code : live)
      ASSERT_EQ(TCodes::FindByIdentity(code->Identity), code) << code->Identity;
    for (int32_t identity : gone)
      ASSERT_EQ(TCodes::FindByIdentity(identity), nullptr) << identity;
  };
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 700; ++i)
      live.push_back(new TCodes);
    std::shuffle(live.begin(), live.end(), random);
    // Most go, a few stay into the next round.
    while (live.size() > 50) {
      gone.push_back(live.back()->Identity);
      delete live.back();
      live.pop_back();
    }
    check();
  }
  for (TCodes* code : live) {
    gone.push_back(code->Identity);
    delete code;
  }
  live.clear();
  check();
}

TEST(FormDefs, AnInvalidDefinitionNumberIsAnError) {
  TCodes code;
  code.FormDefs.emplace_back();
  code.FormDefs[0].Name = "f";
  EXPECT_EQ(code.GetFormDef(0).Name, "f");
  for (int32_t index : {-1, 1}) {
    try {
      code.GetFormDef(index);
      ADD_FAILURE() << index;
    } catch (const TError& e) {
      EXPECT_STREQ(e.what(), "Invalid form definition requested");
    }
  }
}

} // namespace
