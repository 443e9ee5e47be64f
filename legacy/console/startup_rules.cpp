/*
 * Turns saved [CONFIG] values into start-up and link settings, and builds the title, library name
 * and folder from plain values. The language and link choice pass through a range rule as they are
 * read; ports, speed and packet version go on as stored.
 */
#include "legacy/console/startup_rules.h"

#include "legacy/console/text_format.h"

namespace konsol {

int LanguageIndex(int32_t curLanguage) {
  return (curLanguage < 0 || curLanguage > 2) ? kLanguageEnglish : int(curLanguage);
}

int32_t LinkChoice(int32_t curFunc) {
  // The unsigned view lets one test catch negatives: -1 becomes 4294967295, is above 5 and reads
  // as 0.
  uint32_t v = uint32_t(curFunc);
  return (v == 3 || v > 5) ? 0 : curFunc;
}

StartupSettings ReadStartupSettings(kn::Profile& ksq) {
  StartupSettings s;
  s.language = LanguageIndex(ksq.ReadInt(kConfigSection, "CurLanguage", 0));
  s.packetVersion = ksq.ReadInt(kConfigSection, "PacketVersion", 0);
  return s;
}

LinkSettings ReadLinkSettings(kn::Profile& ksq) {
  LinkSettings s;
  s.curFunc = LinkChoice(ksq.ReadInt(kConfigSection, "CurFunc", 0));
  s.serverPort = ksq.ReadInt(kConfigSection, "SvrPort", 0);
  s.comPort = ksq.ReadInt(kConfigSection, "ComPort", 1);
  s.uartSpeed = ksq.ReadInt(kConfigSection, "UartSpeed", 115200);
  return s;
}

std::u16string WindowTitle(int32_t packetVersion) {
  // 305 gives V3.05: the zero-padded remainder keeps it distinct from 350, which gives V3.50.
  return FormatText(u"VEK Konsol  - V%d.%02d", {Arg(packetVersion / 100), Arg(packetVersion % 100)});
}

const char16_t* ResourceLibraryName(int language) {
  switch (LanguageIndex(language)) {
    case kLanguagePortuguese:
      return u"res_lus.dll";
    case kLanguageChinese:
      return u"res_sin.dll";
    default:
      return u"res_ang.dll";
  }
}

std::u16string ProgramFolderOf(const std::u16string& modulePath) {
  size_t cut = modulePath.find_last_of(u'\\');
  return cut == std::u16string::npos ? std::u16string() : modulePath.substr(0, cut + 1);
}

}  // namespace konsol
