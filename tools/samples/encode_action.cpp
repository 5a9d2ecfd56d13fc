/*
 * Writes one action record: the type byte, then the fields that type has in the given version.
 * WriteAction seeds a Filler from the action's fill value and hands it to WriteFrameAnim for type
 * 10. Plain numeric fields come from that generator, while mode, pairs, text and image bytes come
 * from the action itself. The same action and version therefore give the same bytes again.
 */
#include "tools/samples/encode.h"

namespace samples {
namespace {

// Field values of an action; readers drop them, so any sequence will do.
class Filler {
 public:
  Filler(ByteWriter& out, uint32_t seed) : out_(out), state_(seed) {}
  void U32(int n = 1) {
    for (int i = 0; i < n; ++i) out_.WriteU32(Next());
  }
  void F32(int n = 1) {
    // Eighths from -256 to 255.875, all exact in a float: 4095 / 8 - 256 is 255.875.
    for (int i = 0; i < n; ++i) out_.WriteF32(static_cast<float>(Next() % 4096) / 8.0f - 256.0f);
  }
  // The top byte is taken because the low bits of such a power-of-two generator repeat after few
  // steps.
  void U8() { out_.WriteU8(static_cast<uint8_t>(Next() >> 24)); }

 private:
  uint32_t Next() { return state_ = state_ * 1664525u + 1013904223u; }
  ByteWriter& out_;
  uint32_t state_;
};

void WriteFrameAnim(ByteWriter& out, Filler& f, const Action& a, uint32_t version) {
  if (version <= 4) {
    f.U32(4);  // int1 to int4
    f.U32(2);  // dropped
    f.U8();    // dropped
  } else if (version <= 35) {
    f.U32(2);  // int1, int4
    out.WriteString(a.text);
  } else {
    out.WriteU8(a.mode);
    switch (a.mode) {
      case 0:
        f.U32(6);
        break;
      case 1:
        f.U32(5);
        out.WriteU32(static_cast<uint32_t>(a.pairs.size()));
        for (const Value64& p : a.pairs) out.WriteValue64(p);
        break;
      case 2:
        f.U32();
        out.WriteString(a.text);
        break;
      // Modes above 2 are the mode byte alone.
      default:
        break;
    }
  }
}

}  // namespace

void WriteAction(ByteWriter& out, const Action& a, uint32_t version) {
  out.WriteU8(a.type);
  Filler f(out, a.fill);
  switch (a.type) {
    case 0:  // Move
      f.U32(2);
      f.F32(6);
      f.U32();
      break;
    case 1:   // Alpha
    case 13:  // Mozaic
      f.U32();
      f.F32(2);
      f.U32();
      break;
    case 2:  // Stretch
      f.U32();
      f.F32(4);
      f.U32(2);
      break;
    case 3:  // Rotate
      f.U32();
      // The type byte is followed by 12 bytes before version 15 and by 28 from then on.
      if (version >= 15) f.F32(4);
      f.F32(2);
      break;
    case 4:  // Shake
      f.U32();
      f.F32(6);
      break;
    case 6:  // Scroll
      f.F32(6);
      f.U32();
      if (version >= 11) f.F32(4);
      break;
    case 7:  // Flash
      f.U32();
      f.F32(2);
      f.U32();
      f.U8();
      f.U32(6);
      break;
    case 8:  // Video
      f.U32(3);
      f.U8();
      f.U32();
      out.WriteString(a.text);
      f.U32(2);
      break;
    case 9:  // Change
      f.U32(4);
      f.U8();
      break;
    case 10:
      WriteFrameAnim(out, f, a, version);
      break;
    case 11:  // SrcMove
      f.U32(4);
      f.F32(8);
      f.U32();
      break;
    case 12:  // ZMove
      f.U32();
      f.F32(2);
      break;
    case 14:  // Spiral
      f.U32();
      f.F32(3);
      f.U32(2);
      f.U8();
      break;
    case 5:
    case 0x81:  // Wave
      // After the type byte come 4 bytes before version 16, 16 up to version 18 and 17 from 19.
      if (version >= 16) f.F32(3);
      f.F32();
      if (version >= 19) f.U8();
      break;
    case 0x86:  // SimpleText
      // From version 20 the text is written twice, here in place of the image bytes and again
      // below.
      if (version >= 20) {
        out.WriteString(a.text);
      } else {
        for (uint8_t b : a.image) out.WriteU8(b);
      }
      out.WriteString(a.text);
      break;
    default:  // Shutter, Triangle, the empty marker and bytes naming no class: the type byte alone
      break;
  }
}

}  // namespace samples
