/*
 * Loads cipher.dll and runs one block there and back in place through the functions in its record.
 * The slots are cast without a type check, so kind and count are asserted before slots 0, 1 and 2
 * are called as set key, encrypt and decrypt.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "plugins/plugin_api.h"
#include "support/hex.h"
#include "support/paths.h"
#include "support/plugin_dll.h"

TEST(CipherDll, Fips197VectorThroughTheLoadedLibrary) {
  HMODULE dll = nullptr;
  PluginRecord rec{};
  // A fatal failure inside the helper only leaves the helper; this wrapper ends the test too.
  ASSERT_NO_FATAL_FAILURE(kn_test::LoadPlugin(kn_test::StageFile("cipher.dll"), &dll, &rec));
  ASSERT_EQ(rec.kind, 7u);
  ASSERT_EQ(rec.count, 3u);
  auto setKey = reinterpret_cast<CipherSetKeyFn>(rec.slots[0]);
  auto enc = reinterpret_cast<CipherTransformFn>(rec.slots[1]);
  auto dec = reinterpret_cast<CipherTransformFn>(rec.slots[2]);
  auto key = kn_test::Hex("000102030405060708090a0b0c0d0e0f");
  auto buf = kn_test::Hex("00112233445566778899aabbccddeeff");
  setKey(key.data());
  enc(buf.data(), buf.data(), 16);
  EXPECT_EQ(kn_test::ToHex(buf), "69 c4 e0 d8 6a 7b 04 30 d8 cd b7 80 70 b4 c5 5a");
  dec(buf.data(), buf.data(), 16);
  EXPECT_EQ(kn_test::ToHex(buf), "00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff");
  FreeLibrary(dll);
}
