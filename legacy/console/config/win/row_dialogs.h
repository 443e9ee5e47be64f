#pragma once
// The two rows edited by check boxes: the information group (dialog 156) and the engine
// seal condition (dialog 173). Each takes one byte and gives it back on OK.
#include <cstdint>

#include "framework/dialog.h"
#include "legacy/console/config/config_rules.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

class CInfoGroupSelect : public CDialog {
 public:
  CInfoGroupSelect(uint8_t value, const ConfigContext& ctx, CWnd* parent = nullptr)
      : CDialog(IDD_INFO_GROUP, parent), m_value(value), m_ctx(ctx) {}
  uint8_t Value() const { return m_value; }

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code, HWND control) override;
  void OnOK() override;

 private:
  void ShowState();
  uint8_t m_value;
  ConfigContext m_ctx;
  InfoGroupState m_state{};
};

class CEngineCondition : public CDialog {
 public:
  explicit CEngineCondition(uint8_t value, CWnd* parent = nullptr)
      : CDialog(IDD_ENGINE_CONDITION, parent), m_value(value) {}
  uint8_t Value() const { return m_value; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  uint8_t m_value;
};

// The boxes of dialog 156 in bit order (0x01 first), and of dialog 173.
inline constexpr int kInfoGroupBoxIds[8] = {
    IDC_INFO_GROUP_CHK_HABILITAR_INFORMACOES_DE,         IDC_INFO_GROUP_CHK_HABILITAR_PACOTE_DE,
    IDC_INFO_GROUP_CHK_HABILITAR_INFORMACOES_GERAIS,     IDC_INFO_GROUP_CHK_HABILITAR_INFORMACOES_DE2,
    IDC_INFO_GROUP_CHK_HABILITAR_INFORMACOES_DE3,        IDC_INFO_GROUP_CHK_HABILITAR_MOTIVO_DA,
    IDC_INFO_GROUP_CHK_HABILITAR_INFORMACOES_DETALHADAS, IDC_INFO_GROUP_CHK_HABILITAR_ID_DO};
inline constexpr int kEngineBoxIds[3] = {IDC_ENGINE_CONDITION_CHK_IGNICAO_DESLIGADA,
                                         IDC_ENGINE_CONDITION_CHK_ACELEROMETRO_PARADO,
                                         IDC_ENGINE_CONDITION_CHK_VELOCIDADE_POR_GPS};

}  // namespace konsol
