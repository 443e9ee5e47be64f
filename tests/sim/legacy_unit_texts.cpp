/*
 * Keeps three groups of texts with a name each and serves the '=' frames that read, save, name or
 * delete them. Respond answers info and text reads itself; for saves, names and deletions it
 * updates the store and returns false, leaving the reply to the unit. Other frames go to the
 * responder that was installed before, which the destructor puts back.
 */
#include "tests/sim/legacy_unit_texts.h"

#include <algorithm>

namespace kn_sim {

namespace {
constexpr uint8_t kGroupInfo = 13, kReadText = 11, kSaveText = 10, kGroupName = 12, kDeleteGroups = 14;
}

LegacyTextUnit::LegacyTextUnit(LegacyUnit& unit, uint8_t n, uint8_t m, uint8_t f)
    : unit_(unit), previous_(unit.Responder()), n_(n), m_(m), f_(f) {
  // With n slots in each group from the start, a check against n_ is enough to index a group's
  // texts.
  for (auto& group : texts_) group.assign(n, std::string());
  unit_.SetResponder([this](const LegacySeen& frame, LegacyAnswers& a) { return Respond(frame, a); });
}

LegacyTextUnit::~LegacyTextUnit() { unit_.SetResponder(previous_); }

void LegacyTextUnit::SetText(int group, int index, const std::string& text) {
  std::lock_guard<std::mutex> l(lock_);
  if (group >= 0 && group < 3 && index >= 0 && index < n_) texts_[group][size_t(index)] = text;
}

void LegacyTextUnit::SetName(int group, const std::string& name) {
  std::lock_guard<std::mutex> l(lock_);
  if (group >= 0 && group < 3) names_[group] = name;
}

std::string LegacyTextUnit::Text(int group, int index) {
  std::lock_guard<std::mutex> l(lock_);
  return group >= 0 && group < 3 && index >= 0 && index < n_ ? texts_[group][size_t(index)] : std::string();
}

std::string LegacyTextUnit::Name(int group) {
  std::lock_guard<std::mutex> l(lock_);
  return group >= 0 && group < 3 ? names_[group] : std::string();
}

int LegacyTextUnit::TextReads() {
  std::lock_guard<std::mutex> l(lock_);
  return reads_;
}

bool LegacyTextUnit::Respond(const LegacySeen& frame, LegacyAnswers& answers) {
  const std::vector<uint8_t>& p = frame.payload;
  if (frame.command != '=' || p.empty()) return previous_ ? previous_(frame, answers) : false;
  std::lock_guard<std::mutex> l(lock_);
  // A missing group byte, or one above 2, falls back to group 0.
  const uint8_t group = p.size() > 1 && p[1] < 3 ? p[1] : 0;
  switch (p[0]) {
    case kGroupInfo: {
      std::vector<uint8_t> r{kGroupInfo, n_, m_, 1, f_, uint8_t(names_[group].size())};
      r.insert(r.end(), names_[group].begin(), names_[group].end());
      answers.push_back({'=', r});
      return true;
    }
    case kReadText: {
      const uint8_t index = p.size() > 2 ? p[2] : 0;
      const std::string text = index < n_ ? texts_[group][index] : std::string();
      // One length byte, the text's bytes, its index.
      std::vector<uint8_t> r{kReadText, uint8_t(std::min<size_t>(text.size(), 255))};
      // r[1] is the clipped length, so the length byte and the bytes sent agree: a text of 300
      // bytes goes out as 255.
      r.insert(r.end(), text.begin(), text.begin() + r[1]);
      r.push_back(index);
      answers.push_back({'=', r});
      ++reads_;
      return true;
    }
    case kSaveText:
      // The stored length is the smaller of the stated one and the bytes present: a stated 10 in a
      // 9-byte payload keeps 5.
      if (p.size() >= 4 && p[2] < n_)
        texts_[group][p[2]].assign(p.begin() + 4, p.begin() + 4 + std::min<size_t>(p[3], p.size() - 4));
      return false;  // the plain acknowledgement
    case kGroupName:
      if (p.size() >= 3) names_[group].assign(p.begin() + 3, p.begin() + 3 + std::min<size_t>(p[2], p.size() - 3));
      return false;
    case kDeleteGroups:
      // The byte is a bit mask: 5 empties the texts of groups 0 and 2. Names are kept.
      for (int g = 0; g < 3; ++g)
        if (p.size() > 1 && (p[1] >> g) & 1) texts_[g].assign(n_, std::string());
      return false;
    default:
      // lock_ is still held here, so the earlier responder must not call back into this object.
      return previous_ ? previous_(frame, answers) : false;
  }
}

}  // namespace kn_sim
