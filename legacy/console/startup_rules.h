#pragma once
// Konsol's start-up settings (ksq.ini [CONFIG]) and the texts built from them.
#include <cstdint>
#include <string>

#include "common/profile.h"

namespace konsol {

enum Language : int { kLanguageEnglish = 0, kLanguagePortuguese = 1, kLanguageChinese = 2 };

struct StartupSettings {
  int language = kLanguageEnglish;  // 0..2
  int32_t packetVersion = 0;
};

// Saved link choice and the link parameters the connect dialog starts from.
struct LinkSettings {
  int32_t curFunc = 0;  // 0 offline, 1 UART, 2 USB, 4 TCP server, 5 UDP server
  int32_t serverPort = 0;
  int32_t comPort = 1;
  int32_t uartSpeed = 115200;
};

inline constexpr char kConfigSection[] = "CONFIG";

// Values outside 0..2 read as English.
int LanguageIndex(int32_t curLanguage);
// 3 and every value above 5, taken unsigned (so negative values too), read as offline.
int32_t LinkChoice(int32_t curFunc);

StartupSettings ReadStartupSettings(kn::Profile& ksq);
LinkSettings ReadLinkSettings(kn::Profile& ksq);

// "VEK Konsol  - V%d.%02d" of PacketVersion / 100 and % 100.
std::u16string WindowTitle(int32_t packetVersion);
// File name of the resource library of a language index.
const char16_t* ResourceLibraryName(int language);
// Folder part of a module path, with its trailing backslash (empty when there is none).
std::u16string ProgramFolderOf(const std::u16string& modulePath);

}  // namespace konsol
