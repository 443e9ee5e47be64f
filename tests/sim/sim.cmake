# Simulated units: test peers speaking the current protocol from the unit's side. Included
# by the test folders that use them (before their benchmarks pick the optimised copies) and
# by tests/sim itself; the targets are made once.
include_guard(GLOBAL)
set(_sim ${CMAKE_SOURCE_DIR}/tests/sim)
kn_portable_library(sim_unit SOURCES ${_sim}/sim_unit.cpp ${_sim}/sim_positions.cpp DEPS common cipher_core)
if(WIN32)
  kn_win_library(sim_link SOURCES ${_sim}/win/sim_link.cpp DEPS sim_unit ws2_32)
endif()
kn_portable_library(sim_ops SOURCES ${_sim}/sim_ops.cpp DEPS sim_unit)
kn_portable_library(sim_config SOURCES ${_sim}/sim_config.cpp DEPS sim_unit)
kn_portable_library(sim_lists SOURCES ${_sim}/sim_lists.cpp DEPS sim_unit)
# The simulated legacy unit and, on Windows, its links.
kn_portable_library(sim_legacy_unit SOURCES ${_sim}/legacy_unit.cpp DEPS common cipher_core)
# The legacy unit's configuration answers (groups, parameter writes, apply, way points).
kn_portable_library(sim_legacy_config SOURCES ${_sim}/legacy_unit_config.cpp DEPS sim_legacy_unit qlp_config)
# The legacy unit's position side (reports, log parts, the answers to reports).
kn_portable_library(sim_legacy_poslog SOURCES ${_sim}/legacy_unit_poslog.cpp DEPS sim_legacy_unit common)
if(WIN32)
  kn_win_library(sim_legacy_link SOURCES ${_sim}/win/legacy_link.cpp DEPS sim_legacy_unit ws2_32)
endif()
if(WIN32)
  # The fake assisted-GPS server of the legacy library's tests.
  kn_win_library(sim_aiding SOURCES ${_sim}/win/aiding_server.cpp DEPS ws2_32)
endif()
# The legacy unit's file side (downloads, aiding uploads, log parts).
kn_portable_library(sim_legacy_files SOURCES ${_sim}/legacy_unit_files.cpp DEPS sim_legacy_unit common)
kn_portable_library(sim_firmware SOURCES ${_sim}/sim_firmware.cpp DEPS sim_unit)
# The legacy unit's firmware side (downloads rebuilt and checked, NAK or silence at chunk k).
kn_portable_library(sim_legacy_firmware SOURCES ${_sim}/legacy_unit_firmware.cpp DEPS sim_legacy_unit common)
# The legacy unit's recorder ('A' actions, settings data, the settings-write steps).
kn_portable_library(sim_legacy_dvr SOURCES ${_sim}/legacy_unit_dvr.cpp DEPS sim_legacy_unit)
# The legacy unit's accessory, outputs, expanders, buzzer and GPRS pause.
kn_portable_library(sim_legacy_accessory SOURCES ${_sim}/legacy_unit_accessory.cpp DEPS sim_legacy_unit common)
# The legacy unit's accessory texts.
kn_portable_library(sim_legacy_texts SOURCES ${_sim}/legacy_unit_texts.cpp DEPS sim_legacy_unit)
# The current unit's answers to the factory self-test.
kn_portable_library(sim_bench SOURCES ${_sim}/sim_bench.cpp DEPS sim_unit)
# The legacy unit's embedded points, accessory id lists and alert.
kn_portable_library(sim_legacy_points SOURCES ${_sim}/legacy_unit_points.cpp DEPS sim_legacy_unit)
