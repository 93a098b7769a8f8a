// Small in-memory design forms for the designer's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compiler/form_definitions.h"
#include "forms/designer_core.h"
#include "runtime/control_properties.h"

namespace torvan::test {

inline TDesignFontDefaults TestFont() {
  TDesignFontDefaults font;
  font.Name = "Sans Test";
  font.Size = 9;
  font.CharSet = 1;
  font.CodeEditSize = 10;
  return font;
}

class DesignerTest : public ::testing::Test {
 protected:
  DesignerTest() : font_(TestFont()), form_(NewDesignForm(font_)) {}

  // A control of `kind` named `name`, placed in `parent` at left, top.
  TDesignNode& Add(TDesignNode& parent, int32_t kind, const char* name, int32_t left = 0,
                   int32_t top = 0) {
    std::unique_ptr<TDesignNode> node = MakeDesignNode(kind, &parent, left, top, font_);
    EXPECT_NE(node, nullptr) << "kind " << kind;
    node->SetName(name);
    return parent.AddChild(std::move(node));
  }
  TDesignNode& Add(int32_t kind, const char* name, int32_t left = 0, int32_t top = 0) {
    return Add(*form_, kind, name, left, top);
  }

  std::string Text() const { return FormDefText(*form_, font_).str(); }

  TDesignFontDefaults font_;
  std::unique_ptr<TDesignNode> form_;
};

// The definition text read by the compiler's parser.
inline TFormDef Parse(const std::string& text) {
  TFormDef def;
  ParseFormDefinition(text, def);
  return def;
}

} // namespace torvan::test
