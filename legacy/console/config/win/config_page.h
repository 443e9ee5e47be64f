#pragma once
// The main window's configuration entries: a page of the editor (online written back to the
// unit), the event selection, the defaults reset, and the offline file they share.
#include <windows.h>

#include <cstdint>
#include <string>

#include "framework/wnd.h"
#include "legacy/console/config/config_rules.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

// The menu command of each editor tab.
struct ConfigPageCommand {
  uint16_t command;
  int tab;
};
inline constexpr ConfigPageCommand kConfigPageCommands[kConfigTabCount] = {
    {ID_MAIN_CONEXAO_AO_SERVIDOR, 0},
    {ID_MAIN_INTERVALOS_DE_TRANSMISSAO, 1},
    {ID_MAIN_ACELEROMETRO, 2},
    {ID_MAIN_GPS, 3},
    {ID_MAIN_SMS, 4},
    {ID_MAIN_ACESSORIOS_2_4GHZ, 5},
    {ID_MAIN_ANTIFURTO, 6},
    {ID_MAIN_TEMPO_DE_TOLERANCIA, 7},
    {ID_MAIN_ENTRADAS, 8},
    {ID_MAIN_SAIDAS, 9},
    {ID_MAIN_RPM, 10},
    {ID_MAIN_LACRE_DO_MOTOR, 11},
    {ID_MAIN_LISTA_DE_CHAMADA, 12},
    {ID_MAIN_RS232, 13},
    {ID_MAIN_OUTROS, 14},
};

inline constexpr wchar_t kConfigFileFilter[] = L"CFG Files (*.cfg)|*.cfg||";

// The .cfg file chosen offline: offline saves and the offline event selection write it.
std::u16string& ConfigFilePath();

// What the pages read from the unit state.
ConfigContext CurrentConfigContext();
bool IsOnline();

// Offline, until a file was loaded once (askForConfigFile 1): asks for a .cfg file and
// loads it into WorkingConfigImage. False when cancelled or the file was refused (345).
bool AskOfflineConfigFile(HWND owner, uint8_t& askForConfigFile);

INT_PTR OpenConfigurationPage(int tab, CWnd* owner, uint8_t& askForConfigFile);
INT_PTR SelectEventsPage(CWnd* owner, uint8_t& askForConfigFile);
// Command 5 without images; a refusal shows 355.
void RunDefaultsReset(HWND owner);

// A .cfg write the user asked for; a failure shows 221. False when it failed.
bool SaveConfigFile(HWND owner, const std::u16string& path, const qlp::ConfigImage& image);

}  // namespace konsol
