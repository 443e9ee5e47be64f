#pragma once
// CGpsFieldTest: the unit's NMEA stream live (logged as it comes) or a log replayed, drawn
// from the parser plug-in's record; CKmlGft: a log as a KML track.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/fieldtest/fieldtest_rules.h"
#include "console/positions/kml_writer.h"
#include "console/sessions/sessions.h"
#include "framework/dialog.h"

namespace kn {
// The nmea plug-in's parser, or null when it was not loaded.
NmeaParseFn PluginNmeaParser();
}  // namespace kn

class CGpsFieldTest : public CDialog {
 public:
  CGpsFieldTest();
  ~CGpsFieldTest() override;

  int State() const { return m_state; }
  const std::wstring& LogPath() const { return m_logPath; }
  const kn::NmeaFix& Fix() const { return m_fix; }
  COLORREF PixelAt(int x, int y) const { return m_memory ? GetPixel(m_memory, x, y) : CLR_INVALID; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnTimer(UINT_PTR id) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  void OnDestroy() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  bool Connected() const;
  void UpdateMenu();
  void UpdateTitle();
  void StartLive(uint8_t option);
  void StartReplay();
  void Stop();
  void Parse(const uint8_t* bytes, uint32_t n);
  void Redraw();
  void ResetFix();

  kn::SessionRef m_session;
  bool m_registered = false;
  kn::NmeaFix m_fix;
  int m_state = kn::GftIdle;
  std::wstring m_logPath;
  bool m_liveLog = false;  // the log path is a live log this dialog made
  std::FILE* m_replay = nullptr;
  kn::FixClock m_clock;
  kn::NmeaParseFn m_parse;
  HDC m_memory = nullptr;
  HBITMAP m_bitmap = nullptr, m_oldBitmap = nullptr;
  HFONT m_font = nullptr;
  int m_width = 0, m_height = 0;
};

class CKmlGft : public CDialog {
 public:
  explicit CKmlGft(const std::wstring& logPath);
  ~CKmlGft() override;
  size_t PointCount() const { return m_points.size(); }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnUserNotify(WPARAM code, LPARAM data) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

 private:
  std::wstring m_logPath;
  bool m_registered = false;
  std::vector<kn::KmlPoint> m_points;
  COLORREF m_colour = 255;
  HBRUSH m_swatch = nullptr;
};
