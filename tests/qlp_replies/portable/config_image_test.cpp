/*
 * Checks the configuration image's field table at chosen offsets, then the text routines that work
 * on its fields. Lookups go by a field's first byte and give null inside a field or just past the
 * last one, so the second test can use the offsets confirmed by the first. That test fills the
 * image with 0x5A, so a write outside a field shows in its neighbours.
 */
#include "legacy/qlp_protocol/config_image.h"

#include <gtest/gtest.h>

#include <cstring>

using qlp::FieldKind;

// Widths are in bytes, at two per character: a kText field of 8 takes 8 x 2 + 2 = 18 with its
// terminator, a kTextFull field of 20 takes 40 without one.
TEST(ConfigImage, FieldKindsAndTexts) {
  struct Case {
    size_t offset;
    FieldKind kind;
    size_t width, chars;
    uint8_t id, sub;
  } cases[] = {
      {0, FieldKind::kU32, 4, 0, 0, qlp::kNoSub},
      {5, FieldKind::kText, 18, 8, 1, qlp::kNoSub},
      {412, FieldKind::kText, 130, 64, 6, 0},
      {812, FieldKind::kHex, 66, 32, 28, qlp::kNoSub},
      {885, FieldKind::kUnused, 2, 0, 0, qlp::kNoSub},
      {1142, FieldKind::kTextFull, 40, 20, 90, 1},
      {1582, FieldKind::kTextFull, 40, 20, 90, 0},
      {1760, FieldKind::kText, 38, 18, 95, qlp::kNoSub},
      {2312, FieldKind::kU8, 1, 0, 166, 1},
      {2331, FieldKind::kU16, 2, 0, 184, qlp::kNoSub},
      {2335, FieldKind::kU8, 1, 0, 187, qlp::kNoSub},
  };
  for (const Case& c : cases) {
    const qlp::ImageField* f = qlp::FindImageField(c.offset);
    ASSERT_NE(f, nullptr) << c.offset;
    EXPECT_EQ(f->kind, c.kind) << c.offset;
    EXPECT_EQ(f->width, c.width) << c.offset;
    EXPECT_EQ(qlp::FieldChars(*f), c.chars) << c.offset;
    EXPECT_EQ(f->id, c.id) << c.offset;
    EXPECT_EQ(f->sub, c.sub) << c.offset;
  }
  EXPECT_EQ(qlp::FindImageField(6), nullptr);  // inside a field
  EXPECT_EQ(qlp::FindImageField(2336), nullptr);
}

TEST(ConfigImage, TextsStayInsideTheirFields) {
  qlp::ConfigImage im;
  std::memset(im.bytes, 0x5A, sizeof im.bytes);
  const qlp::ImageField& name = *qlp::FindImageField(5);
  char16_t longText[40];
  for (auto& c : longText) c = u'w';
  qlp::WriteFieldText(im.bytes, name, longText, 40);
  EXPECT_EQ(im.bytes[4], 0x5A);
  // The eighth and last character; the terminator follows at 5 + 16, and byte 23 is the first one
  // past the field.
  EXPECT_EQ(im.bytes[5 + 14], 'w');
  EXPECT_EQ(im.bytes[5 + 16], 0);  // terminator kept
  EXPECT_EQ(im.bytes[23], 0x5A);
  char16_t out[100];
  EXPECT_EQ(qlp::ReadFieldText(im.bytes, name, out), 8u);

  // A full 20-character field has no terminator; reading stops at its end.
  const qlp::ImageField& full = *qlp::FindImageField(1142);
  qlp::WriteFieldText(im.bytes, full, longText, 40);
  EXPECT_EQ(im.bytes[1182], 0x5A);
  EXPECT_EQ(qlp::ReadFieldText(im.bytes, full, out), 20u);
}
