#include "lent_environments.hpp"

#include <utility>

namespace depman {

LentEnvironments::LentEnvironments() { m_spares.reserve(kMaxSpares); }

LentEnvironments::~LentEnvironments() {
  for (auto& [link, env] : m_kept) env->detach();
}

std::shared_ptr<CachingEnv> LentEnvironments::lend(ActionChain* link, bool kept) {
  if (kept) return m_kept.at(link);
  if (m_spares.empty()) return std::make_shared<CachingEnv>(link);
  std::shared_ptr<CachingEnv> env = std::move(m_spares.back());
  m_spares.pop_back();
  env->attach(link);
  return env;
}

bool LentEnvironments::give_back(EnvironmentRef& lent, ActionChain* link) noexcept {
  std::shared_ptr<CachingEnv> env = std::static_pointer_cast<CachingEnv>(std::move(lent));
  if (env.use_count() == 1) {  // nobody else holds it: no other thread can either
    env->detach();
    if (m_spares.size() < kMaxSpares) m_spares.push_back(std::move(env));  // reserved: no throw
    return false;
  }
  try {
    m_kept.try_emplace(link, std::move(env));
    return true;
  } catch (...) {
    // Out of memory: the action's copy is cut off now rather than with the link.
    env->detach();
    return false;
  }
}

void LentEnvironments::forget(const ActionChain* link) noexcept {
  auto it = m_kept.find(link);
  if (it == m_kept.end()) return;
  it->second->detach();
  m_kept.erase(it);
}

}  // namespace depman
