// The public interface of library Classes and functions: which members,
// their kinds, display texts, lines and default flags, in the order the
// library tree lists them; inherited members first, by their Class.
#include <gtest/gtest.h>

#include "compiler/code_interface.h"
#include "fixture.h"

using namespace torvan;
using namespace torvan::test;

namespace {

class CodeInterface : public WorkspaceTest {
 protected:
  // Compiles the source and returns its public members. The flag picks the compile kind, 15 for a
  // Class or 11 for a function, and the null third argument means that the externals are not
  // wanted.
  static std::vector<TMethodInfo> Members(const std::string& source, const std::string& name,
                                          bool isClass = true) {
    std::vector<TMethodInfo> items;
    GetCodeInterface(source, isClass ? 15 : 11, nullptr, name, &items, ResolveCalcSheetName,
                     &CalcSheetNames());
    return items;
  }
  // "display/kind/line/default" per member, joined by " | ".
  static std::string Listing(const std::vector<TMethodInfo>& items) {
    std::string out;
    for (const TMethodInfo& m : items) {
      if (!out.empty()) out += " | ";
      out += m.DisplayText.str() + "/" + std::to_string(m.Kind) + "/" + std::to_string(m.Line) +
             (m.Default ? "/default" : "");
    }
    return out;
  }
};

TEST_F(CodeInterface, OwnMembersComeByKindThenName) {
  const std::vector<TMethodInfo> items = Members(kCounterClass, "Counter");
  // Kinds rise from 7 to 12, and names are sorted only within a kind: Add comes before Take,
  // although Value, Limit and n are spread over other lines of the source.
  EXPECT_EQ(Listing(items),
            "Add(k)/7/5 | Take(&out)/7/6 | Value/8/8/default | Limit/11/4 | n/12/2");
  // Own members carry the byte FF as owner instead of a Class name. It is the highest byte value,
  // so sorting by owner puts them after the inherited ones.
  for (const TMethodInfo& m : items)
    EXPECT_EQ(m.Owner, std::string(1, '\xFF')) << m.Name.str();
}

TEST_F(CodeInterface, InheritedMembersComeFirstUnderTheirClass) {
  AddClass(
      "Animal",
      "nm := 'x'; legs := 4; public(nm, legs);\n"
      "public const Kind = 7;\n"
      "function Speak; public; 'I am ' & nm; end;\n"
      "function AddLegs(k); public; legs := legs + k; end;\n"
      "property Pairs; public; default; getvalue: legs / 2; setvalue: legs := result * 2; end;\n"
      "0");
  const std::vector<TMethodInfo> items = Members("inherits Animal; end;\n"
                                                 "tail := 1; public(tail);\n"
                                                 "function Bark; public; Speak() & '!'; end;\n"
                                                 "0",
                                                 "Dog");
  // The base's constants are not inherited.
  EXPECT_EQ(Listing(items), "Animal.AddLegs(k)/7/1 | Animal.Speak/7/1 | Animal.Pairs/8/1/default | "
                            "Animal.legs/12/1 | Animal.nm/12/1 | Bark/7/3 | tail/12/2");
  EXPECT_EQ(items[0].Owner, "Animal");
  EXPECT_EQ(items[0].Name, "AddLegs");
}

TEST_F(CodeInterface, ExternalsAndErrors) {
  TTokens* externals = nullptr;
  // Here only the parameters are asked for: the item list is null, and the call hands back a token
  // list that the caller has to delete.
  GetCodeInterface("extern(a, &b); a + b", 11, &externals, "F", nullptr, ResolveCalcSheetName,
                   &CalcSheetNames());
  ASSERT_NE(externals, nullptr);
  EXPECT_EQ(externals->Count(), 2);
  // The ampersand in the signature marks the parameter that is taken by reference.
  EXPECT_EQ(GetSignatureText("F", *externals, false), "F(a,&b)");
  delete externals;

  // A compile error passes on with its position; the list is left empty.
  std::vector<TMethodInfo> items(1);
  try {
    GetCodeInterface("x := 1;\n y := ;", 11, nullptr, "F", &items, ResolveCalcSheetName,
                     &CalcSheetNames());
    ADD_FAILURE() << "no error";
  } catch (const TError& e) {
    EXPECT_EQ(e.Number, 14);
  }
  // The list went in with one entry, so finding it empty shows that the failing call cleared it.
  EXPECT_TRUE(items.empty());
}

TEST(CompareInterfaceItems, OwnerThenKindThenNameInAnyCase) {
  // Only the three fields that take part in the order are set; the others keep their defaults.
  auto item = [](const char* owner, uint8_t kind, const char* name) {
    TMethodInfo m;
    m.Owner = owner;
    m.Kind = kind;
    m.Name = name;
    return m;
  };
  const std::string own(1, '\xFF');
  struct Case {
    TMethodInfo A, B;
    int Expected;
  };
  const Case cases[] = {
      {item("Base", 12, "z"), item(own.c_str(), 7, "a"), -1}, // inherited first
      {item("alpha", 7, "x"), item("Beta", 7, "a"), -1},      // classes in any case
      {item("B", 7, "zed"), item("B", 8, "abc"), -1},         // functions before properties
      {item("B", 11, "k"), item("B", 12, "a"), -1},           // constants before variables
      {item("B", 7, "apple"), item("B", 7, "Banana"), -1},    // names in any case
      {item("B", 7, "Name"), item("b", 7, "NAME"), 0},
      {item("B", 7, "\xE9t\xE9"), item("B", 7, "\xC9T\xC9"), 0}, // the code page's own letters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareInterfaceItems(c.A, c.B), c.Expected)
        << c.A.Name.str() << " " << c.B.Name.str();
    // Swapping the arguments must flip the sign, and equal items must give 0 both ways. A sort
    // that uses this comparison needs that to have a consistent order.
    EXPECT_EQ(CompareInterfaceItems(c.B, c.A), -c.Expected)
        << c.A.Name.str() << " " << c.B.Name.str();
  }
}

} // namespace
