// The environments that running actions receive.
//
// A chain link holds no environment of its own: each run of its action
// borrows one and gives it back when the action returns. An action that kept
// a share of its environment (stored the EnvironmentRef) keeps it for as long
// as the link lives, exactly as if the link owned it: the link is handed the
// same environment on every later run, and it is cut off (finds nothing) when
// the link goes. Environments nobody kept serve the next runs, so a document
// holds a handful of them instead of one per link.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "environments.hpp"

namespace depman {

class ActionChain;

class LentEnvironments {
 public:
  LentEnvironments();
  LentEnvironments(const LentEnvironments&) = delete;
  LentEnvironments& operator=(const LentEnvironments&) = delete;
  ~LentEnvironments();

  // The environment for a run of `link`; `kept` tells whether the link's
  // action kept the one it was handed before.
  std::shared_ptr<CachingEnv> lend(ActionChain* link, bool kept);
  // Takes back `env`, which lend() made for a run of `link`, once the action
  // has returned, leaving `env` empty; whether the action kept it (from now
  // on `link`'s own).
  bool give_back(EnvironmentRef& env, ActionChain* link) noexcept;
  // Cuts off the environment that `link`'s action kept, as the link goes.
  void forget(const ActionChain* link) noexcept;

 private:
  // Spares beyond this many are freed: a deep evaluation borrows one per
  // nested run, and the document need not hold them all afterwards.
  static constexpr std::size_t kMaxSpares = 64;

  std::vector<std::shared_ptr<CachingEnv>> m_spares;
  std::unordered_map<const ActionChain*, std::shared_ptr<CachingEnv>> m_kept;
};

}  // namespace depman
