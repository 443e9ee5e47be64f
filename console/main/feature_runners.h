#pragma once
// The feature dialogs the main window opens, one runner each. Each feature sets its runner
// at program start (in the program's InitInstance and in its tests); a runner left null
// shows its menu entry grey, and a start-up scan or settings step without one counts as
// cancelled. Every runner works on CurrentSession and runs its dialog modally.
namespace kn {

struct FeatureRunners {
  bool (*configEditor)(int allParameters) = nullptr;  // 133: basic list (0) or all (1)
  void (*positionView)() = nullptr;                   // 165
  void (*positionList)() = nullptr;                   // 132
  bool (*storedRange)() = nullptr;                    // 137: true when a range was chosen
  bool (*firmwareUpgrade)() = nullptr;                // 136: true on OK
  bool (*canFileUpload)() = nullptr;                  // 168: true on OK
  void (*waypointEditor)() = nullptr;                 // 135
  void (*accessoryEditor)() = nullptr;                // 161
  void (*gpsFieldTest)() = nullptr;                   // 153
  bool (*bluetoothScan)() = nullptr;                  // 160: true when confirmed
  bool (*benchSettings)() = nullptr;                  // self-test settings: true when confirmed
  void (*benchRunner)() = nullptr;                    // 159: the self-test runner
};

// The one table; features write their entry, the main window reads it.
FeatureRunners& Features();

}  // namespace kn
