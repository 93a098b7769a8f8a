// Small stand-ins for the run-time objects a value can hold: a counted,
// shared list (like an array or a structure) and an owned object (like a
// file or a buffer), each counting how many are alive.
#pragma once

#include <vector>

#include "runtime/UExprTp.h"

namespace torvan::test {

struct Counted : TCalcRefType {
  static inline int Alive = 0;
  std::vector<TVar> Items;

  static Counted* Make(TVar& owner, uint32_t kind = vkArray, bool temporary = false) {
    auto* c = new Counted;
    c->kindOf = kind;
    c->Attach(owner, kind, temporary);
    return c;
  }
  Counted() { ++Alive; }
  ~Counted() override {
    Clear();
    --Alive;
  }
  void Attach(TVar& owner, uint32_t kind, bool temporary) {
    AttachTo(owner, kind);
    owner.V2 = temporary ? -1 : 0;
  }
  void Clear() override {
    for (auto& v : Items)
      v.Clear();
    Items.clear();
  }
  TCalcRefType* Clone(TVar& owner, bool temporary) override {
    auto* c = new Counted;
    for (auto& v : Items) {
      c->Items.emplace_back();
      c->Items.back().Assign(v);
    }
    c->kindOf = kindOf;
    c->Attach(owner, kindOf, temporary);
    return c;
  }
  TCalcRefType* CreateEmpty() override {
    auto* c = new Counted;
    c->kindOf = kindOf;
    return c;
  }
  uint32_t kindOf = vkArray;
};

struct Owned : TCalcType {
  static inline int Alive = 0;
  static inline int Cleared = 0;
  static Owned* Make(TVar& owner, uint32_t kind = vkFile) {
    auto* o = new Owned;
    o->AttachTo(owner, kind);
    return o;
  }
  Owned() { ++Alive; }
  ~Owned() override { --Alive; }
  void Clear() override { ++Cleared; }
};

} // namespace torvan::test
