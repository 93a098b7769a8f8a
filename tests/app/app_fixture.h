// A workspace with the tree operations over it, and seams that record
// what the main window asks of the later windows. The seams touch the
// rows they are handed, so a row freed before its window closed shows
// under the sanitizers.
#pragma once

#include <string>
#include <vector>

#include "app/tree_ops.h"
#include "tests/workspace/fixture.h"

namespace torvan::test {

struct RecordingSeams {
  std::vector<std::string> Calls;
  TWindowSeams Seams;

  RecordingSeams() {
    TWindowSeams& s = Seams;
    s.StoreFrames = [this](bool forced) { Calls.push_back(forced ? "store forced" : "store"); };
    s.ShowApp = [this](const std::string& name, const std::string& display) {
      Calls.push_back("app " + name + " " + display);
    };
    s.ClearApp = [this] { Calls.push_back("clear app"); };
    s.ShowFunction = [this](const std::string& name, bool isNew, bool isClass, int32_t line) {
      Calls.push_back(std::string(isNew ? "new " : "") + (isClass ? "class " : "function ") + name +
                      " " + std::to_string(line));
    };
    s.ShowConstants = [this](int32_t line) {
      Calls.push_back("constants " + std::to_string(line));
    };
    s.ClearFunction = [this] { Calls.push_back("clear function"); };
    s.SheetShowRows = [this](TCalculations* rows) {
      Calls.push_back(rows ? "sheet " + std::to_string(rows->Count()) : "sheet none");
    };
    s.SheetRefresh = [this] { Calls.push_back("sheet refresh"); };
    s.CloseValuesWindows = [this](TCalculations& rows, TCalculation* row) {
      std::string names;
      if (row) {
        names = row->Name.str();
      } else {
        for (int32_t i = 1; i <= rows.Count(); ++i)
          names += rows.Items(i)->Name.str() + ",";
      }
      Calls.push_back("close values " + names);
    };
  }
};

class AppTest : public WorkspaceTest {
 protected:
  RecordingSeams seams;
  TTreeOps ops{w, seams.Seams};

  TTreeNode* Root(TTreeId tree, int n) { return ops.RootNode(tree, n); }
  // The texts of a node's children, joined by "|".
  static std::string Texts(const TTreeNode* node) {
    std::string out;
    for (const auto& child : node->Children) {
      if (!out.empty()) out += '|';
      out += child->DisplayText().str();
    }
    return out;
  }
  static TTreeNode* Child(TTreeNode* node, const std::string& text) {
    for (const auto& child : node->Children)
      if (child->DisplayText().str() == text) return child.get();
    return nullptr;
  }
  TProblem* AddProblem(const std::string& name, const std::string& description) {
    auto* p = new TProblem(name, description);
    EXPECT_TRUE(w.Problems.Add(p));
    return p;
  }
  static TCalculation* AddRowTo(TProblem& p, const std::string& name, TExpression* e) {
    auto* row = new TCalculation(name, e);
    EXPECT_TRUE(p.Rows.Add(row));
    return row;
  }
};

} // namespace torvan::test
