// The one recorder of the notifications a document sends, in the order it
// sends them: as structured notices, or as "handle STATUS" lines that read
// well in a failed expectation. It can also be told to fail a notification,
// for tests of how depman copes with a host callback that throws.
//
// Uses the public header only, so tests of the public interface can use it.
#pragma once

#include <cstdint>
#include <depman/depman.hpp>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace depman::test {

// One notification as the host received it.
struct Notice {
  int32_t handle;
  Status status;
  bool operator==(const Notice&) const = default;
};

inline std::string StatusText(Status status) { return ToStrng(BoxText(status)); }

inline void PrintTo(const Notice& notice, std::ostream* os) {
  *os << "{" << notice.handle << ", " << StatusText(notice.status) << "}";
}

// What a recorder throws from a notification it was told to fail.
struct NoticeFailure : std::runtime_error {
  NoticeFailure() : std::runtime_error("notification failed") {}
};

class NoticeRecorder {
 public:
  // A notification target that appends to this recorder. It shares the
  // record, so it may outlive the recorder.
  NotifyRef Target() const {
    return std::make_shared<Notify>([state = m_state](int32_t h, Status s) {
      state->notices.push_back({h, s});
      if (state->fail_on == s) throw NoticeFailure();
    });
  }

  // Everything received since the last Take or Clear, oldest first.
  const std::vector<Notice>& received() const { return m_state->notices; }
  // The same, emptying the record.
  std::vector<Notice> Take() { return std::exchange(m_state->notices, {}); }
  // The same as "handle STATUS" lines.
  std::vector<std::string> TakeText() {
    std::vector<std::string> lines;
    for (const Notice& n : Take())
      lines.push_back(std::to_string(n.handle) + " " + StatusText(n.status));
    return lines;
  }
  void Clear() { m_state->notices.clear(); }

  // From now on every notification carrying `status` throws NoticeFailure
  // once it is recorded; none stops that.
  void FailOn(std::optional<Status> status) { m_state->fail_on = status; }

 private:
  struct State {
    std::vector<Notice> notices;
    std::optional<Status> fail_on;
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The handles of `notices` that carry `status`, in the order received.
inline std::vector<int32_t> HandlesWith(const std::vector<Notice>& notices, Status status) {
  std::vector<int32_t> handles;
  for (const Notice& notice : notices) {
    if (notice.status == status) handles.push_back(notice.handle);
  }
  return handles;
}

}  // namespace depman::test
