// A workspace for one test: the standard tables, a recording stand-in for
// the user's message boxes, and helpers that make items the way the
// editors do.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/Uexpr.h"
#include "runtime/vmstack.h"
#include "tests/support/messages.h"
#include "workspace/UGlobals.h"

namespace torvan::test {

// A program and the result text it gives (or, in an error table, the
// message it fails with).
struct SourceCase {
  const char* Source;
  const char* Result;
};

class RecordingMessages : public IUserMessages {
 public:
  std::vector<std::string> Shown;
  bool Answer = true;
  void ShowInformation(std::string_view text) override { Shown.emplace_back(text); }
  bool ConfirmYesNo(std::string_view text) override {
    Shown.emplace_back(text);
    return Answer;
  }
};

// The parameters of an expression's text as the new-expression dialog
// finds them: the external variables of the text.
inline TTokens* ExpressionParameters(const std::string& text, const std::string& name = "E") {
  TCodes* code = CompileCode(text, name, cfExternalInterface, false, false, {}, 0,
                             ResolveCalcSheetName, &CalcSheetNames());
  auto* parameters = new TTokens;
  for (int32_t i = 1; i <= code->Tokens->Count(); ++i)
    if (code->Tokens->Item(i).SymbolClass == kParameterClass)
      parameters->Add(code->Tokens->Item(i));
  TCodes::Dispose(code);
  return parameters;
}

// The Counter Class of the workspace tests: a parameter with a default, a
// public variable and constant, public and hidden functions, a
// by-reference parameter and a default property.
inline constexpr const char* kCounterClass =
    "extern(start = 0);\n"
    "n := start;\n"
    "public(n);\n"
    "public const Limit = 99;\n"
    "function Add(k); public; n := n + k; n; end;\n"
    "function Take(&out); public; out := n; end;\n"
    "function Hidden; n; end;\n"
    "property Value; public; default; getvalue: n; setvalue: n := result; end;\n"
    "0";

class WorkspaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitStandardSymbols(); }
  void SetUp() override { previous_ = SetUserMessages(&messages); }
  void TearDown() override {
    SetUserMessages(previous_);
    EXPECT_EQ(VMStack.Top, 0);
    VMStack.Reset();
  }

  // An expression as the new-expression dialog makes it: its parameters
  // are the external variables of its text.
  TExpression* AddExpression(const std::string& name, const std::string& text,
                             bool numeric = false) {
    auto* e = new TExpression(name, numeric, ExpressionParameters(text, name), text);
    EXPECT_TRUE(w.Expressions.Add(e));
    return e;
  }
  TFunction* AddFunction(const std::string& name, const std::string& text) {
    auto* f = new TFunction(name, false, nullptr, text);
    EXPECT_TRUE(w.Functions.Add(f));
    return f;
  }
  TFunction* AddClass(const std::string& name, const std::string& text) {
    auto* f = new TFunction(name, true, nullptr, text);
    EXPECT_TRUE(w.Functions.Add(f));
    return f;
  }
  // A row of the current problem; `texts` are its parameter texts in order.
  TCalculation* AddRow(const std::string& name, const std::string& expression,
                       const std::vector<std::string>& texts = {}) {
    TExpression* e = w.Expressions.Items(w.Expressions.IndexOfName(expression));
    auto* row = new TCalculation(name, e);
    for (size_t i = 0; i < texts.size(); ++i)
      row->SetParamText(static_cast<int32_t>(i + 1), texts[i]);
    EXPECT_TRUE(Rows().Add(row));
    return row;
  }
  TCalculations& Rows() {
    if (w.Problems.Count() == 0) w.Problems.SetCurrent("P");
    return *w.Problems.CurrentCalculations();
  }
  std::string Result(const std::string& row) {
    return Rows().Items(Rows().IndexOfName(row))->GetResultText().str();
  }
  // The marked rows' numbers, as "2,3".
  std::string Marks() {
    std::string out;
    for (int32_t i = 1; i <= Rows().Count(); ++i)
      if (Rows().Items(i)->Selected) out += (out.empty() ? "" : ",") + std::to_string(i);
    return out;
  }
  // The rows' names in order, as "a b c".
  std::string Order() {
    std::string out;
    for (int32_t i = 1; i <= Rows().Count(); ++i)
      out += (i > 1 ? " " : "") + Rows().Items(i)->Name.str();
    return out;
  }

  // Source text run as the Scratchpad runs it, against this workspace.
  static TRunOutcome EvaluateInWorkspace(const std::string& text) {
    return EvaluateExpressionText(text, ResolveCalcSheetName, 0, &CalcSheetNames());
  }
  void RunTable(const SourceCase* begin, const SourceCase* end) {
    for (const SourceCase* c = begin; c != end; ++c) {
      TRunOutcome outcome = EvaluateInWorkspace(c->Source);
      EXPECT_EQ(outcome.Text, c->Result) << c->Source;
      EXPECT_EQ(outcome.ErrorPosition, -1) << c->Source;
      EXPECT_EQ(VMStack.Top, 0) << c->Source;
    }
  }
  void ErrorTable(const SourceCase* begin, const SourceCase* end) {
    for (const SourceCase* c = begin; c != end; ++c) {
      TRunOutcome outcome = EvaluateInWorkspace(c->Source);
      EXPECT_EQ(outcome.Text, c->Result) << c->Source;
      EXPECT_NE(outcome.ErrorPosition, -1) << c->Source;
      EXPECT_EQ(VMStack.Top, 0) << c->Source;
    }
  }

  RecordingMessages messages;
  TWorkspace w;

 private:
  IUserMessages* previous_ = nullptr;
};

} // namespace torvan::test
