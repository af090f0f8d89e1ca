// A way of writing the benchmark's cell actions. Every depman case takes one,
// so that the performance targets are measured for each way a host may write
// its actions, on the same documents and against the same baseline.
#pragma once

#include <array>
#include <depman/depman.hpp>
#include <string>

#include "cells.hpp"

namespace bench {

struct Host {
  // The last part of the case names, e.g. "depman".
  const char* engine;
  // An action of `cell` holding `value` (the cell's constant, or an input's new
  // value). `defs`, when given, is the GetDefs list of the action it replaces;
  // a host may share it or build its own.
  depman::ActionRef (*make_action)(const CellSpec& cell, double value, const depman::ListRef& defs);
  // A result dictionary holding `value` under `name`, made as this host's
  // actions make theirs: the memory report measures one.
  depman::DictionaryRef (*make_result)(const std::wstring& name, depman::ObjectRef value);
};

// Every host, the one the targets were first set with first.
std::array<const Host*, 2> Hosts();

}  // namespace bench
