/*
 * Computes, from an action recipe alone, the values a test action produces, so that the host
 * action and the reference model always derive equal results from equal inputs. A link's digest
 * starts from StepSeed, each looked-up input is folded in by FoldInputs, and OutputValues turns
 * the last link's digest into one value per output name. Unchanged decides whether a rerun's
 * inputs count as the same under a change test, and NamePool is the shared set of names that
 * recipes draw from.
 */
#include "action_recipe.hpp"

#include <cstdio>

#include "depman/host.hpp"

namespace depman::model {
namespace {

// splitmix64 finaliser: a cheap, well-mixing step for the digests.
uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Folding in the length after the characters means the empty text still moves the digest, and a
// text never folds the same as one ending in extra characters that happen to cancel.
uint64_t MixText(uint64_t h, const std::wstring& text) {
  for (wchar_t c : text) h = Mix(h ^ static_cast<uint64_t>(c));
  return Mix(h ^ text.size());
}

// Numbers are drawn from this many values.
constexpr uint64_t kNumberRange = 3;

// Sixteen zero-padded hex digits fill the 17-byte buffer with its terminator, and each narrow
// character is widened one for one.
std::wstring Hex(uint64_t v) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
  return std::wstring(buffer, buffer + 16);
}

}  // namespace

const std::vector<Name>& NamePool() {
  static const std::vector<Name> pool = {L"a", L"b", L"c", L"d", L"e"};
  return pool;
}

// Two absent inputs count as unchanged and one absent against one present as changed; with equal
// kind and text a string is unchanged under both tests, a number only under VALUES, and a token
// never.
bool Unchanged(const Input& before, const Input& now, ChangeTest test) {
  if (!before || !now) return !before && !now;
  if (before->kind != now->kind || before->text != now->text) return false;
  switch (before->kind) {
    case ValueKind::kString:
      return true;
    case ValueKind::kNumber:
      return test == ChangeTest::VALUES;
    case ValueKind::kToken:
      return false;
  }
  return false;
}

// Different counts of lookups always count as changed; otherwise the inputs are compared position
// by position.
bool Unchanged(const std::vector<Input>& before, const std::vector<Input>& now, ChangeTest test) {
  if (before.size() != now.size()) return false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (!Unchanged(before[i], now[i], test)) return false;
  }
  return true;
}

// A fresh successor continues from the digest carried from the link before it; any other link
// seeds from the action id and its step, so the links of one action start apart.
uint64_t StepSeed(const ActionRecipe& spec, std::size_t step, std::optional<uint64_t> carried) {
  if (carried) return Mix(*carried ^ 0x5eedULL);
  return Mix(Mix(spec.id) + step);
}

uint64_t FoldInputs(uint64_t seed, const std::vector<Input>& inputs) {
  uint64_t h = seed;
  for (const Input& input : inputs) {
    // A present input mixes in h+1 to h+3 by kind and then its text; an absent one mixes h+8, so
    // absence never folds like any kind.
    h = input ? MixText(Mix(h + 1 + static_cast<uint64_t>(input->kind)), input->text) : Mix(h + 8);
  }
  return h;
}

Values OutputValues(const ActionRecipe& spec, uint64_t digest) {
  Values values;
  for (const Name& name : spec.steps.back().outputs) {
    const uint64_t v = MixText(digest, name);
    // Numbers are the digest's residue mod 3 as decimal, so a digest of 10 gives "1"; other kinds
    // get 16 hex digits.
    values[name] = spec.returns == ValueKind::kNumber
                       ? Value{spec.returns, DecimalText(v % kNumberRange)}
                       : Value{spec.returns, Hex(v)};
  }
  return values;
}

RecipeRef MakeRecipe(uint64_t id, std::vector<Name> defs, std::initializer_list<Step> steps) {
  auto spec = std::make_shared<ActionRecipe>();
  spec->id = id;
  spec->defs = std::move(defs);
  spec->steps = steps;
  return spec;
}

}  // namespace depman::model
