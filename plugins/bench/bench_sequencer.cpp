/*
 * Runs a step list as a phase machine on the test thread: HandleStep acts on the current phase,
 * Run waits as the phase it leaves demands, and Advance moves the index once a reported result has
 * been acknowledged. Phase 0 starts a step, 1 awaits an answer, 2 awaits a reply, 5 means the
 * reply came, 3 means the result was reported and 4 ends the run. Host threads enter through Feed
 * and Stop, which store their data first and set the run signal afterwards. Prepare must precede
 * Run, because it rewinds the index, phase and stop flag.
 */
#include "plugins/bench/bench_sequencer.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "common/bytes.h"

namespace kn {

void BenchSequencer::Prepare(BenchSignal* signal) {
  {
    std::lock_guard<std::mutex> g(signalLock_);
    signal_ = signal;
  }
  std::lock_guard<std::mutex> g(fedLock_);
  result_ = 0;
  versionsFed_ = false;
  std::memset(versions_, 0, sizeof versions_);
  // feeds_ keeps counting across runs, so marking the old feeds as seen stops a late one from
  // ending the new run's first wait.
  seen_ = feeds_;
  stop_ = false;
  phase_ = 0;
  index_ = 0;
}

void BenchSequencer::Stop() {
  // The flag goes up before the signal, so a woken WaitFeed finds it at the top of its loop.
  stop_ = true;
  std::lock_guard<std::mutex> g(signalLock_);
  if (signal_) signal_->Set();
}

void BenchSequencer::Feed(int type, const void* data) {
  const auto* p = static_cast<const uint8_t*>(data);
  {
    std::lock_guard<std::mutex> g(fedLock_);
    switch (type) {
      case FeedAnswer:
        if (!p) return;
        answer_ = Get32(p);
        break;
      case FeedIdentity:
        if (!p) return;
        std::memcpy(identity_, p, sizeof identity_);
        // A new identity also counts as success: a generic step waiting for it then reports 0.
        result_ = 0;
        break;
      case FeedWake:
        break;
      case FeedResult:
        if (!p) return;
        result_ = Get32(p);
        break;
      case FeedMeasured:
        if (!p) return;
        measured_ = Get32(p);
        break;
      case FeedVersions:
        if (p) {
          std::memcpy(versions_, p, sizeof versions_);
          versionsFed_ = true;
        }
        // Version bytes are only stored for VersionCheck; leaving before the count means they
        // never end a wait.
        return;
      default:
        return;
    }
    ++feeds_;
  }
  std::lock_guard<std::mutex> g(signalLock_);
  if (signal_) signal_->Set();
}

// Feeds that arrive between two waits collapse into one Fed, since seen_ jumps to the current
// count. The time left is recomputed after each wake: with ms = 1000 and a wake without a feed
// after 300 ms, the next wait lasts 700 ms.
BenchSequencer::Woken BenchSequencer::WaitFeed(uint32_t ms) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (stop_) return Woken::Stopped;
    {
      std::lock_guard<std::mutex> g(fedLock_);
      if (feeds_ != seen_) {
        seen_ = feeds_;
        return Woken::Fed;
      }
    }
    uint32_t wait = kWaitForever;
    if (ms != kWaitForever) {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      if (elapsed.count() >= ms) return Woken::TimedOut;
      wait = ms - uint32_t(elapsed.count());
    }
    BenchSignal* s;
    {
      // Only the pointer is copied under the lock. Waiting while holding it would block Feed and
      // Stop, which need the same lock to set the signal.
      std::lock_guard<std::mutex> g(signalLock_);
      s = signal_;
    }
    if (!s) return Woken::Stopped;
    s->Wait(wait);
    // Reset before looking at the count: a feed after this point sets the event again.
    s->Reset();
  }
}

// Compares bytes 0-1 with 2-3, then 4-5 with 6-7, and the first mismatch wins: 1,2,1,3 gives
// BenchVersionPair1 whatever follows. When no versions were fed in this run the check passes with
// 0.
uint32_t BenchSequencer::VersionCheck() {
  std::lock_guard<std::mutex> g(fedLock_);
  if (!versionsFed_) return 0;
  const uint8_t* v = versions_;
  if (v[0] != v[2] || v[1] != v[3]) return BenchVersionPair1;
  if (v[4] != v[6] || v[5] != v[7]) return BenchVersionPair2;
  return 0;
}

// result_ is stored before the callback, so a FeedResult sent from inside it overrides the value
// that Advance will judge. The callback runs without fedLock_, because such a feed takes that lock
// itself.
void BenchSequencer::Report(BenchRequestCallback cb, int step, uint32_t value) {
  {
    std::lock_guard<std::mutex> g(fedLock_);
    result_ = value;
  }
  uint32_t copy = value;
  cb(step, RequestResult, &copy);
  phase_ = 3;
}

void BenchSequencer::HandleStep(BenchRequestCallback cb, int step) {
  uint8_t identity[kTestIdentitySize];
  uint32_t result, measured, answer;
  {
    std::lock_guard<std::mutex> g(fedLock_);
    std::memcpy(identity, identity_, sizeof identity);
    result = result_;
    measured = measured_;
    answer = answer_;
  }
  char identityText[kIdentityTextSize];
  std::memcpy(identityText, identity, sizeof identityText);
  // Forces a terminator, so strcmp stays inside the copy even when the fed text fills its field.
  identityText[kIdentityTextSize - 1] = 0;

  switch (step) {
    case StepVersion:
      if (phase_ == 0) {
        if (std::strcmp(plan_.version, identityText) == 0) {
          plan_.versionConfirmed = true;
          // Once a version is confirmed, a unit with another text is refused without asking;
          // before that, the user's answer decides.
          Report(cb, step, VersionCheck());
        } else if (plan_.versionConfirmed) {
          Report(cb, step, BenchVersionRefused);
        } else {
          cb(step, RequestAsk, nullptr);
          phase_ = 1;
        }
      } else if (phase_ == 1) {
        if (answer == kAnswerYes) {
          // The accepted text becomes the plan's version, so the next unit with the same text
          // passes without a question.
          std::memcpy(plan_.version, identityText, sizeof identityText);
          plan_.versionConfirmed = true;
          Report(cb, step, VersionCheck());
        } else {
          Report(cb, step, BenchVersionRefused);
        }
      }
      return;
    case StepCft: {
      const uint32_t a = Get32(identity + kIdentityValueA);
      // Bit 20 decides: 0x00100000 reports 0, 0x000FFFFF reports BenchCftBitClear, and 0 counts as
      // no value at all.
      Report(cb, step, a == 0 ? BenchCftNoValue : (a & (1u << 20)) ? 0 : BenchCftBitClear);
      return;
    }
    case StepSim:
      Report(cb, step, Get32(identity + kIdentityValueB) < 3 ? BenchSimMissing : 0);
      return;
    case StepBl:
      // The callback's return value is itself the result, so this step skips the reply wait.
      Report(cb, step, uint32_t(cb(step, RequestStart, nullptr)));
      return;
    case StepLed:
      // Switch on, ask, then switch off. A timed-out wait (still phase 2) leads to the question
      // just as a feed (phase 5) does, so the step doesn't depend on a reply.
      if (phase_ == 0) {
        const uint8_t on = 1;
        cb(step, RequestStart, &on);
        phase_ = 2;
      } else if (phase_ == 2 || phase_ == 5) {
        cb(step, RequestAsk, nullptr);
        phase_ = 1;
      } else if (phase_ == 1) {
        Report(cb, step, answer == kAnswerYes ? 0 : BenchLedRefused);
        const uint8_t off = 0;
        cb(step, RequestStart, &off);
      }
      return;
    case StepCfgPath:
      if (phase_ == 0) {
        const char* texts[2] = {plan_.cfgPath, plan_.cfgAlias};
        // A non-zero return is reported at once as the failure; 0 means the host took the texts
        // and will feed a reply.
        const int r = cb(step, RequestStart, texts);
        if (r != 0)
          Report(cb, step, uint32_t(r));
        else
          phase_ = 2;
        return;
      }
      break;  // phases 2 and 5 as the generic steps
    default:
      break;
  }

  // Generic steps: start, wait for the host's feed, report.
  if (phase_ == 0) {
    int32_t arg = 0;
    const void* data = nullptr;
    if (step == StepGps) {
      arg = plan_.gpsOption;
      data = &arg;
    } else if (step == StepFinish) {
      arg = plan_.finishAction;
      data = &arg;
    }
    cb(step, RequestStart, data);
    // The finish step gets phase 4, on which Run ends without waiting for a reply or a result.
    phase_ = step == StepFinish ? 4 : 2;
  } else if (phase_ == 2) {
    cb(step, RequestWaiting, nullptr);
  } else if (phase_ == 5) {
    // Sent directly rather than through Report, so a measured value never lands in result_, where
    // Advance would take any non-zero reading for a failure.
    uint32_t value = (step >= StepGprs && step <= StepVoltage) ? measured : result;
    cb(step, RequestResult, &value);
    phase_ = 3;
  }
}

// With five steps, a failure at index 1 jumps to index 4, the last step, or goes on to 2 when
// failIgnore is 1. result_ is cleared as it is read, so it can't leak into the next step.
void BenchSequencer::Advance(int step) {
  uint32_t result;
  {
    std::lock_guard<std::mutex> g(fedLock_);
    result = result_;
    result_ = 0;
  }
  const size_t count = plan_.steps.size();
  if (result == 0 || (step != StepStart && plan_.failIgnore == 1))
    ++index_;
  else if (step == StepStart)
    index_ = count;  // a unit that cannot be identified gets no finish step
  else
    index_ = count - 1;
  phase_ = 0;
}

void BenchSequencer::Run(BenchRequestCallback cb, const BenchTimings& t, const std::function<void()>& onEnd) {
  std::this_thread::sleep_for(std::chrono::milliseconds(t.startDelayMs));
  // Without a saved project the loop is skipped, but the end callback and the closing request
  // still follow.
  const size_t count = plan_.built ? plan_.steps.size() : 0;
  while (!stop_ && index_ < count) {
    const int step = plan_.steps[index_];
    HandleStep(cb, step);
    Woken w = Woken::Fed;
    switch (phase_) {
      case 1:
        w = WaitFeed(kWaitForever);
        break;
      case 2:
        w = WaitFeed(t.replyWaitMs);
        // On a timeout the phase stays 2, which makes the next HandleStep send another waiting
        // request.
        if (w == Woken::Fed) phase_ = 5;
        break;
      case 3:
        w = WaitFeed(kWaitForever);
        if (w != Woken::Stopped) Advance(step);
        break;
      default:  // 4: the finish step was started
        index_ = count;
        break;
    }
    if (w == Woken::Stopped) break;
  }
  {
    // Detached before onEnd, which may destroy the event; a later Feed or Stop then finds no
    // signal to set.
    std::lock_guard<std::mutex> g(signalLock_);
    signal_ = nullptr;
  }
  if (onEnd) onEnd();
  cb(StepStart, RequestEnded, nullptr);
}

}  // namespace kn
