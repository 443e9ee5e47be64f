#pragma once
// An in-memory settings file and string table for the bench logic, and a run event.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/bench/bench_projects.h"
#include "plugins/bench/bench_sequencer.h"

namespace kn_test {

// Strings are "S<id>"; the settings file is a map of sections.
class MemoryEnv : public kn::BenchEnv {
 public:
  std::map<std::string, std::map<std::string, std::u16string>> ini;

  std::u16string ReadText(const char* section, const char* key, const std::u16string& def) override {
    auto s = ini.find(section);
    if (s == ini.end()) return def;
    auto k = s->second.find(key);
    return k == s->second.end() ? def : k->second;
  }
  void WriteText(const char* section, const char* key, const std::u16string& value) override {
    ini[section][key] = value;
  }
  std::u16string LoadText(uint32_t id) override { return kn::U16("S" + std::to_string(id)); }
  std::string ToAnsi(const std::u16string& text) override {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
  }
  std::string Get(const std::string& section, const std::string& key) {
    std::u16string v = ReadText(section.c_str(), key.c_str(), u"<none>");
    return std::string(v.begin(), v.end());
  }
};

// The option text the test strings give option i of an item.
std::u16string OptionText(const char* key, int option);
int ItemIndex(const char* key);
// Item rows as the settings dialog hands them to the save: (key, text) pairs.
std::vector<kn::BenchItemRow> Rows(const std::vector<std::pair<const char*, std::u16string>>& items);
std::u16string Text(const kn::BenchItemRow& row);

// A manual-reset event.
class CvSignal : public kn::BenchSignal {
 public:
  void Set() override {
    std::lock_guard<std::mutex> g(m_);
    set_ = true;
    cv_.notify_all();
  }
  void Reset() override {
    std::lock_guard<std::mutex> g(m_);
    set_ = false;
  }
  bool Wait(uint32_t ms) override {
    std::unique_lock<std::mutex> g(m_);
    if (ms == kn::kWaitForever) {
      cv_.wait(g, [&] { return set_; });
      return true;
    }
    const bool got = cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return set_; });
    g.unlock();
    if (!got && afterTimeout) {
      auto hook = std::move(afterTimeout);
      afterTimeout = nullptr;
      hook();
    }
    return got;
  }
  // Runs once right after a wait has timed out, before its caller resets the event.
  std::function<void()> afterTimeout;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool set_ = false;
};

}  // namespace kn_test
