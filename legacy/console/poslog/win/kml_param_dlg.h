#pragma once
// The record range of a KML export (155), 1 = the newest record shown.
#include <cstdint>

#include "framework/dialog.h"

namespace konsol {

class CKmlParam : public CDialog {
 public:
  CKmlParam(int32_t first, int32_t last, CWnd* parent = nullptr);
  int32_t m_first;
  int32_t m_last;
  int32_t m_highest = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};

}  // namespace konsol
