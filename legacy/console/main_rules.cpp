/*
 * Makes the main window's decisions without touching a window: which menu commands are enabled,
 * what a peer notice calls for, and how identity, status row and report read. Menu states rest on
 * one rule table; MenuStates tests its conditions against link, model and SIM, while PresetStates
 * replaces them with a fixed set, and both report the same commands in the same order.
 * ReadUnitIdentity decodes the raw info block into the record that IdentityColumn and ReportText
 * lay out. Resource texts come through the TextSource passed in, and the only data kept between
 * calls are constant tables.
 */
#include "legacy/console/main_rules.h"

#include <cstring>

#include "legacy/console/text_format.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

namespace {

// The conditions a rule can name; Holds gives each its meaning, so a new value needs a case there
// or it counts as false.
enum class Cond {
  Always,
  SerialOrUsb,
  SimPresentSerialOrUsb,
  SimReady,
  Model12or14,
  ModelRadio,
  Model9,
  Seal,
  Model17,
  Buzzer,
  UsbOnly,
  Never
};

// Commands that share one condition. A command must stand in some rule to be reported by
// MenuStates or PresetStates at all.
struct Rule {
  std::vector<uint16_t> commands;
  Cond cond;
};

// Built on the first call and kept. The order of rules, and of commands within them, is the order
// of the results of MenuRuleCommands, MenuStates and PresetStates.
const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
      {{ID_MAIN_CONEXAO_AO_SERVIDOR, ID_MAIN_INTERVALOS_DE_TRANSMISSAO, ID_MAIN_ACELEROMETRO, ID_MAIN_GPS, ID_MAIN_SMS,
        ID_MAIN_ACESSORIOS_2_4GHZ, ID_MAIN_ANTIFURTO, ID_MAIN_TEMPO_DE_TOLERANCIA, ID_MAIN_ENTRADAS, ID_MAIN_SAIDAS,
        ID_MAIN_RPM, ID_MAIN_LACRE_DO_MOTOR, ID_MAIN_LISTA_DE_CHAMADA, ID_MAIN_RS232, ID_MAIN_OUTROS,
        ID_MAIN_RESETAR_PARA_PARAMETROS_DEFAULT, ID_MAIN_CONFIGURAR_LISTA_DE_ACESSORIOS, ID_MAIN_CONFIGURAR_ACESSORIOS,
        ID_MAIN_SELECIONAR_EVENTOS},
       Cond::Always},
      {{ID_MAIN_SENHA_DO_MODULO}, Cond::SerialOrUsb},
      {{ID_MAIN_SIM_PIN}, Cond::SimPresentSerialOrUsb},
      {{ID_MAIN_SENHA_SMS}, Cond::Always},
      {{ID_MAIN_ABRIR_LOG, ID_MAIN_INFORMACOES}, Cond::Always},
      {{ID_MAIN_RESETAR_O_MODULO, ID_MAIN_DESLIGAR, ID_MAIN_PAUSAR_GPRS, ID_MAIN_LIMPAR_POSICOES_ANTIGAS,
        ID_MAIN_ATIVAR_PANICO, ID_MAIN_DESATIVAR_PANICO, ID_MAIN_ENTRAR_EM_MODO_DESARMADO, ID_MAIN_ENTRAR_EM_MODO_DE,
        ID_MAIN_SAIR_DO_MODO_DE, ID_MAIN_PROCESSOS_DE_SAIDAS, ID_MAIN_PONTO_EMBARCADO, ID_MAIN_NOVO_PONTO_EMBARCADO,
        ID_MAIN_TROCAR_FIRMWARE, ID_MAIN_EMULADOR_DE_GPS},
       Cond::Always},
      {{ID_MAIN_REQUISITAR_ICCID}, Cond::SimReady},
      {{ID_MAIN_CALIBRAR_IGNICAO_VIRTUAL, ID_MAIN_TRANSMISSAO_RS232}, Cond::Model12or14},
      {{ID_MAIN_ALERTA_2_4GHZ, ID_MAIN_TEXTO_DE_ACESSORIOS}, Cond::ModelRadio},
      {{ID_MAIN_CONTROLE_DAS_ENTRADAS_SAIDAS}, Cond::Model9},
      {{ID_MAIN_ATIVAR_LACRE_DO_MOTOR, ID_MAIN_DESATIVAR_LACRE_DO_MOTOR}, Cond::Seal},
      {{ID_MAIN_CONTROLE_DVR}, Cond::Model17},
      {{ID_MAIN_CONTROLADOR_DE_BUZZER}, Cond::Buzzer},
      {{ID_MAIN_TESTAR_CONEXAO_COM_A}, Cond::UsbOnly},
      {{ID_MAIN_SCAN_DEVICE}, Cond::Never},
  };
  return rules;
}

bool AnyOf(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t s : set)
    if (v == s) return true;
  return false;
}

// Tests one condition against the inputs alone. The general enable switch is not looked at here;
// MenuStates applies it.
bool Holds(Cond c, const MenuInputs& in) {
  // Paced serial is a link kind of its own and does not count as serial here.
  bool serial = in.linkKind == kLinkUart || in.linkKind == kLinkUsb;
  switch (c) {
    case Cond::Always:
      return true;
    case Cond::SerialOrUsb:
      return serial;
    case Cond::SimPresentSerialOrUsb:
      // Any nonzero SIM flag will do, so a SIM waiting for its PIN (2) or PUK (3) passes, whereas
      // SimReady takes only 1.
      return in.simFlag != 0 && serial;
    case Cond::SimReady:
      return in.simFlag == 1;
    case Cond::Model12or14:
      return AnyOf(in.modelIndex, {12, 14});
    case Cond::ModelRadio:
      return AnyOf(in.modelIndex, {1, 3, 6, 9, 14, 20});
    case Cond::Model9:
      return in.modelIndex == 9;
    case Cond::Seal:
      // Both parts must hold: model 12 with modem version 200 passes, with 199 it does not.
      return in.modelIndex == 12 && in.modemVersion > 199;
    case Cond::Model17:
      return in.modelIndex == 17;
    case Cond::Buzzer:
      return AnyOf(in.modelIndex, {9, 19, 20});
    case Cond::UsbOnly:
      return in.linkKind == kLinkUsb;
    case Cond::Never:
      // Keeps the command greyed in MenuStates; the RemoteUnit preset can still enable it, since
      // presets do not ask conditions.
      return false;
  }
  // Reached only by a value outside the enumerators, which then enables nothing.
  return false;
}

// The same 19 commands, in the same order, as the first rule in Rules(); a command added to one
// belongs in the other too, or presets and rules disagree. Unlike that table it is filled during
// static initialization, so PresetStates must not run before then.
const std::vector<uint16_t> kConfigurationCommands = {ID_MAIN_CONEXAO_AO_SERVIDOR,
                                                      ID_MAIN_INTERVALOS_DE_TRANSMISSAO,
                                                      ID_MAIN_ACELEROMETRO,
                                                      ID_MAIN_GPS,
                                                      ID_MAIN_SMS,
                                                      ID_MAIN_ACESSORIOS_2_4GHZ,
                                                      ID_MAIN_ANTIFURTO,
                                                      ID_MAIN_TEMPO_DE_TOLERANCIA,
                                                      ID_MAIN_ENTRADAS,
                                                      ID_MAIN_SAIDAS,
                                                      ID_MAIN_RPM,
                                                      ID_MAIN_LACRE_DO_MOTOR,
                                                      ID_MAIN_LISTA_DE_CHAMADA,
                                                      ID_MAIN_RS232,
                                                      ID_MAIN_OUTROS,
                                                      ID_MAIN_RESETAR_PARA_PARAMETROS_DEFAULT,
                                                      ID_MAIN_CONFIGURAR_LISTA_DE_ACESSORIOS,
                                                      ID_MAIN_CONFIGURAR_ACESSORIOS,
                                                      ID_MAIN_SELECIONAR_EVENTOS};

// Copies the configuration commands in order, leaving out those named. Two exclusions leave 17 of
// the 19; an id that is not in the list has no effect.
std::vector<uint16_t> ConfigurationBut(std::initializer_list<uint16_t> without) {
  std::vector<uint16_t> out;
  for (uint16_t c : kConfigurationCommands) {
    bool skip = false;
    for (uint16_t w : without) skip = skip || c == w;
    if (!skip) out.push_back(c);
  }
  return out;
}

}  // namespace

// Looks the command up in a table of those that need just one library command. nullptr means the
// menu command is not of this kind and has to be handled elsewhere. The result points into a
// static table: it stays valid and must not be freed. The two parking rows send the same
// LCMD_PARKING_MODE and differ only in their last value, 1 to enter and 0 to leave.
const OneShotCommand* FindOneShotCommand(uint16_t menuCommand) {
  static const OneShotCommand table[] = {
      {ID_MAIN_ATIVAR_PANICO, LCMD_PANIC_ON, OneShotCommand::None, false, -1},
      {ID_MAIN_DESATIVAR_PANICO, LCMD_PANIC_OFF, OneShotCommand::None, false, -1},
      {ID_MAIN_ENTRAR_EM_MODO_DESARMADO, LCMD_DISARMED_MODE, OneShotCommand::None, true, -1},
      {ID_MAIN_ENTRAR_EM_MODO_DE, LCMD_PARKING_MODE, OneShotCommand::ParkingByte, true, 1},
      {ID_MAIN_SAIR_DO_MODO_DE, LCMD_PARKING_MODE, OneShotCommand::ParkingByte, true, 0},
      {ID_MAIN_CALIBRAR_IGNICAO_VIRTUAL, LCMD_IGNITION_CALIBRATE, OneShotCommand::None, false, -1},
      {ID_MAIN_REQUISITAR_ICCID, LCMD_READ_ICCID, OneShotCommand::None, false, -1},
      {ID_MAIN_ATIVAR_LACRE_DO_MOTOR, LCMD_SEAL_ON, OneShotCommand::None, false, -1},
      {ID_MAIN_DESATIVAR_LACRE_DO_MOTOR, LCMD_SEAL_OFF, OneShotCommand::None, false, -1},
      {ID_MAIN_LIMPAR_POSICOES_ANTIGAS, LCMD_CLEAR_POSITIONS, OneShotCommand::None, false, -1},
      {ID_MAIN_TESTAR_CONEXAO_COM_A, LCMD_USB_HANDSHAKE, OneShotCommand::None, false, -1},
      {ID_MAIN_RESETAR_O_MODULO, LCMD_RESET_UNIT, OneShotCommand::ByteFive, false, -1},
      {ID_MAIN_DESLIGAR, LCMD_POWER_OFF, OneShotCommand::ByteFive, false, -1},
  };
  for (const OneShotCommand& c : table)
    if (c.menuCommand == menuCommand) return &c;
  return nullptr;
}

// Flattens the rules once and returns the same vector from then on. A command placed in two rules
// would appear twice.
const std::vector<uint16_t>& MenuRuleCommands() {
  static const std::vector<uint16_t> all = [] {
    std::vector<uint16_t> v;
    for (const Rule& r : Rules()) v.insert(v.end(), r.commands.begin(), r.commands.end());
    return v;
  }();
  return all;
}

// Gives each command its state from its rule. With enable false all are greyed whatever the rules
// say. For model 14 with enable set, the commands under Model12or14 and ModelRadio are on, while
// those under Seal stay off because that needs model 12.
std::vector<MenuItemState> MenuStates(const MenuInputs& in) {
  std::vector<MenuItemState> out;
  for (const Rule& r : Rules())
    for (uint16_t c : r.commands) out.push_back({c, in.enable && Holds(r.cond, in)});
  return out;
}

// Collects the commands to enable, then reports every rule command as on or off, so the caller
// also learns what to grey. Link, model and SIM play no part.
std::vector<MenuItemState> PresetStates(MenuPreset preset) {
  std::vector<uint16_t> on;
  switch (preset) {
    case MenuPreset::PacedSerial:
      // 17 configuration commands and the SMS password make 18 enabled.
      on = ConfigurationBut({ID_MAIN_CONFIGURAR_LISTA_DE_ACESSORIOS, ID_MAIN_CONFIGURAR_ACESSORIOS});
      on.push_back(ID_MAIN_SENHA_SMS);
      break;
    case MenuPreset::RemoteUnit:
      on = ConfigurationBut({});
      // The one place that enables the device scan, whose own rule is Never. In all 22 commands
      // are on.
      on.insert(on.end(), {ID_MAIN_SENHA_SMS, ID_MAIN_TROCAR_FIRMWARE, ID_MAIN_SCAN_DEVICE});
      break;
    case MenuPreset::Offline:
      on = ConfigurationBut({ID_MAIN_RESETAR_PARA_PARAMETROS_DEFAULT, ID_MAIN_CONFIGURAR_ACESSORIOS});
      // The DVR and accessory text commands are on here for any model, though their rules ask for
      // certain ones.
      on.insert(on.end(),
                {ID_MAIN_INFORMACOES, ID_MAIN_CONTROLE_DVR, ID_MAIN_NOVO_PONTO_EMBARCADO, ID_MAIN_TEXTO_DE_ACESSORIOS});
      break;
  }
  std::vector<MenuItemState> out;
  // Goes by the rule commands, not by the on list: an id in that list without a rule would be
  // dropped silently.
  for (uint16_t c : MenuRuleCommands()) {
    bool enabled = false;
    for (uint16_t e : on) enabled = enabled || e == c;
    out.push_back({c, enabled});
  }
  return out;
}

// Reads 16-bit characters up to a zero or maxChars, so a completely filled field needs no
// terminator. The caller must make sure that 2 * maxChars bytes can be read.
std::u16string WideField(const uint8_t* data, size_t maxChars) {
  std::u16string out;
  for (size_t i = 0; i < maxChars; ++i) {
    uint16_t c;
    // Copied bytewise because data may start at an odd address, where a direct 16-bit read would
    // not be allowed.
    std::memcpy(&c, data + 2 * i, 2);
    if (c == 0) break;
    out += char16_t(c);
  }
  return out;
}

std::u16string ReferenceText(const uint8_t* image, size_t imageSize) {
  // The whole field must lie within the image; a null or shorter one gives an empty text, the same
  // as an empty field.
  if (image == nullptr || imageSize < kReferenceTextOffset + kReferenceTextSize) return std::u16string();
  return WideField(image + kReferenceTextOffset, kReferenceTextChars);
}

// Decodes all fields or none: a null or short block returns the default record.
UnitIdentity ReadUnitIdentity(const uint8_t* info, size_t size) {
  UnitIdentity id;
  if (info == nullptr || size < kUnitInfoSize) return id;
  // The lambda does no bounds check of its own and relies on the size test above, so each field
  // must lie within kUnitInfoSize.
  auto field = [&](const InfoField& f) { return WideField(info + f.offset, f.chars); };
  id.productName = field(kProductNameField);
  id.moduleId = field(kModuleIdField);
  id.applicationVersion = field(kApplicationField);
  id.modemVersion = field(kModemField);
  id.wirelessVersion = field(kWirelessField);
  id.imsi = field(kImsiField);
  id.imei = field(kImeiField);
  id.simFlag = info[kSimFlagOffset];
  return id;
}

// 0 means that there is no text for this flag; callers must test for it before asking for a
// string.
int SimStatusTextId(uint8_t simFlag) {
  switch (simFlag) {
    case 0:
      return IDS_SIM_NONE;
    case 1:
      return IDS_SIM_READY;
    case 2:
      return IDS_SIM_PIN;
    case 3:
      return IDS_SIM_PUK;
    default:
      return 0;
  }
}

// Always returns eight entries, whose order is the row order. Missing values become empty strings
// instead of being left out, so later rows keep their place.
std::vector<std::u16string> IdentityColumn(const UnitIdentity& id, const TextSource& texts) {
  int sim = SimStatusTextId(id.simFlag);
  return {id.productName,
          id.moduleId,
          id.modemVersion,
          id.applicationVersion,
          id.wirelessVersion,
          sim ? texts(sim) : std::u16string(),
          id.simFlag == 1 ? id.imsi : std::u16string(),
          id.imei};
}

// An address starting with a zero character stands for no peer.
bool PeerHasAddress(const qlp::LinkPeerRecord& peer) { return peer.address[0] != 0; }

namespace {
// Stops at a zero or at the end of the array, so an address that fills it needs no terminator.
std::u16string PeerAddress(const qlp::LinkPeerRecord& peer) {
  std::u16string out;
  for (char16_t c : peer.address) {
    if (c == 0) break;
    out += c;
  }
  return out;
}
}  // namespace

// Builds the status text for the current link. The resource texts are format strings and must take
// their arguments in this order: link name, port and, for a server with a client, its address. An
// unknown link kind gives an empty text.
std::u16string StatusRowText(int32_t linkKind, const qlp::LinkPeerRecord& peer, const TextSource& texts) {
  auto serial = [&](int nameId) {
    // Kind 0 marks a serial link that is not connected; no port is shown then.
    if (peer.kind == 0) return texts(IDS_SERIAL_DISCONNECTED);
    return FormatText(texts(IDS_SERIAL_CONNECTED), {Arg(texts(nameId)), Arg(int32_t(peer.port))});
  };
  auto server = [&](int nameId) {
    // The port is shown without a client too, since the server has one either way.
    if (!PeerHasAddress(peer))
      return FormatText(texts(IDS_SERVER_NO_CLIENT), {Arg(texts(nameId)), Arg(int32_t(peer.port))});
    return FormatText(texts(IDS_SERVER_CLIENT), {Arg(texts(nameId)), Arg(int32_t(peer.port)), Arg(PeerAddress(peer))});
  };
  switch (linkKind) {
    case kLinkUart:
    case kLinkPacedSerial:
      return serial(IDS_LINK_UART);
    case kLinkUsb:
      return serial(IDS_LINK_USB);
    case kLinkTcpServer:
      return server(IDS_LINK_TCP);
    case kLinkUdpServer:
      return server(IDS_LINK_UDP);
    case kLinkPhoneBridge:
      return texts(IDS_LINK_ADB);
    case kLinkOffline:
      return texts(IDS_LINK_OFFLINE);
    default:
      return std::u16string();
  }
}

// Turns a peer notice into one action for the caller. The returned identityAsked must be passed in
// again with the next notice, or a UDP unit would be asked repeatedly.
PeerNoticeResult OnPeerNotice(int32_t linkKind, const qlp::LinkPeerRecord& previous, const qlp::LinkPeerRecord& peer,
                              bool identityAsked) {
  PeerNoticeResult r;
  // Only the UDP case changes the flag; the others hand it back as it came.
  r.identityAsked = identityAsked;
  switch (linkKind) {
    case kLinkUart:
    case kLinkUsb:
      r.action = PeerAction::UpdateMenuEnabled;
      break;
    case kLinkTcpServer:
      // TCP does not look at identityAsked: each notice with a client address leads to a request.
      r.action = PeerHasAddress(peer) ? PeerAction::SendIdentityRequest : PeerAction::UpdateMenuGreyed;
      break;
    // A first notice from address A starts the timer and sets the flag; a second from A does
    // nothing; one from B clears the flag and starts the timer again. Only addresses are compared,
    // so a changed port alone does not count.
    case kLinkUdpServer:
      // Another sender is another unit: its identity is asked again.
      if (PeerAddress(peer) != PeerAddress(previous)) r.identityAsked = false;
      // A notice without an address starts nothing. If an address was known before, the flag is
      // now false, so the next sender is asked.
      if (!r.identityAsked && PeerHasAddress(peer)) {
        r.action = PeerAction::StartIdentityTimer;
        r.identityAsked = true;
      }
      break;
    case kLinkPacedSerial:
      r.action = PeerAction::PacedPreset;
      break;
    case kLinkOffline:
      r.action = PeerAction::OfflinePreset;
      break;
    default:
      break;
  }
  return r;
}

// Numbers are padded with zeros: month 3 and day 7 give 0307. Names of one module therefore sort
// by time.
std::u16string ReportFileName(const std::u16string& moduleId, int year, int month, int day, int hour, int minute,
                              int second) {
  return FormatText(u"%s_%04d%02d%02d_%02d%02d%02d",
                    {Arg(moduleId), Arg(year), Arg(month), Arg(day), Arg(hour), Arg(minute), Arg(second)});
}

// Lays the identity out as label and value lines ending in CR LF, with the reference text last.
// The text is assembled in UTF-16 and goes through toAnsi once, as a whole. The SIM status itself
// has no line.
std::string ReportText(const UnitIdentity& id, const std::u16string& referenceText, const TextSource& texts,
                       const AnsiConverter& toAnsi) {
  std::u16string out;
  auto line = [&](int label, const std::u16string& value) {
    out += FormatText(u"%s    %s\r\n", {Arg(texts(label)), Arg(value)});
  };
  line(IDS_LABEL_PRODUCT, id.productName);
  line(IDS_LABEL_MODULE_ID, id.moduleId);
  line(IDS_LABEL_MODEM, id.modemVersion);
  line(IDS_LABEL_APPLICATION, id.applicationVersion);
  line(IDS_LABEL_WIRELESS, id.wirelessVersion);
  // Without a ready SIM the label still gets its line, without a value, so the report keeps the
  // same number of lines.
  if (id.simFlag == 1)
    line(IDS_LABEL_IMSI, id.imsi);
  else
    out += FormatText(u"%s\r\n", {Arg(texts(IDS_LABEL_IMSI))});
  line(IDS_LABEL_IMEI, id.imei);
  // This line brings its own colon, unlike those written by the lambda.
  out += FormatText(u"%s:    %s\r\n", {Arg(texts(IDS_REPORT_REFERENCE)), Arg(referenceText)});
  return toAnsi(out);
}

}  // namespace konsol
