/*
 * Decodes the fields of the ordinary window actions, so that the reader ends exactly behind each
 * one, where the next type byte stands. A Read method lists its members in stream order and hands
 * them to ReadFields, which picks the read by each member's type and zeroes what the loaded
 * version lacks. FrameAnim first chooses among several lists, by version and then by a mode byte.
 * LoadedVersion must be set before any Read: nothing in these layouts gives a length by which a
 * wrong one could be noticed.
 */
#include "legacy/window_actions_ordinary.h"

#include <initializer_list>
#include <variant>

#include "storage/loaded_version.h"

namespace {

// A field read and thrown away, by how it is stored.
enum class Dropped { U32, U8, Text };

// The first format version that stores a field.
struct Since {
  // Zero is met by every version, so a field listed without a Since is always read.
  uint32_t version = 0;
};

// One stored field, in stream order: the member it goes to, or a dropped
// one's width. A member whose field the loaded version lacks is set to zero.
struct Field {
  // The constructors are not explicit, so that a list can name a bare member, or a member and its
  // Since in braces. Only the address is kept: the member must outlive the ReadFields call.
  Field(uint32_t& to, Since since = {}) : to(&to), since(since) {}
  Field(float& to, Since since = {}) : to(&to), since(since) {}
  Field(uint8_t& to, Since since = {}) : to(&to), since(since) {}
  Field(std::string& to, Since since = {}) : to(&to), since(since) {}
  Field(Dropped width) : to(width) {}

  // The alternative held decides both the width taken from the stream and where the value goes.
  std::variant<uint32_t*, float*, uint8_t*, std::string*, Dropped> to;
  Since since;
};

// Joins the lambdas into one callable, from which std::visit picks by the held type. A new
// alternative in Field::to without a lambda of its own does not compile, unless it converts to one
// that is there.
template <class... Cases>
struct Overload : Cases... {
  using Cases::operator()...;
};
// Lets the lambdas' types, which cannot be written out, be deduced from the braces.
template <class... Cases>
Overload(Cases...) -> Overload<Cases...>;

// Reads the fields strictly in list order. Swapping two entries, or leaving one out, shifts
// everything read after them, the following actions included.
void ReadFields(ByteReader& reader, std::initializer_list<Field> fields) {
  // Read once: where thread-locals are emulated (MinGW), each read is a call.
  const uint32_t version = LoadedVersion;
  for (const Field& field : fields) {
    // For Since{15}, version 14 gives false: the member becomes zero and no byte is consumed.
    // Version 15 gives true and the field is read.
    const bool stored = version >= field.since.version;
    std::visit(Overload{
                   [&](uint32_t* to) { *to = stored ? reader.ReadU32() : 0u; },
                   [&](float* to) { *to = stored ? reader.ReadF32() : 0.0f; },
                   [&](uint8_t* to) { *to = stored ? reader.ReadU8() : uint8_t{0}; },
                   [&](std::string* to) { *to = stored ? reader.ReadString() : std::string(); },
                   [&](Dropped width) {
                     if (!stored) return;
                     // The values are discarded; the reads matter only because they move the
                     // reader on.
                     switch (width) {
                       case Dropped::U32:
                         reader.ReadU32();
                         break;
                       case Dropped::U8:
                         reader.ReadU8();
                         break;
                       case Dropped::Text:
                         reader.ReadString();
                         break;
                     }
                   },
               },
               field.to);
  }
}

}  // namespace

void CWindowActionMove::Read(ByteReader& reader) {
  ReadFields(reader, {
                         int1,
                         int2,
                         float1,
                         float2,
                         float3,
                         float4,
                         float5,
                         float6,
                         int3,
                     });
}

void CWindowActionAlpha::Read(ByteReader& reader) {
  ReadFields(reader, {
                         int1,
                         float1,
                         float2,
                         int2,
                     });
}

void CWindowActionStretch::Read(ByteReader& reader) {
  ReadFields(reader, {
                         int1,
                         float1,
                         float2,
                         float3,
                         float4,
                         int2,
                         int3,
                     });
}

// The four middle floats came with version 15: version 14 takes 12 bytes here, version 15 takes
// 28.
void CWindowActionRotate::Read(ByteReader& reader) {
  ReadFields(reader, {
                         int1,
                         {float1, Since{15}},
                         {float2, Since{15}},
                         {float3, Since{15}},
                         {float4, Since{15}},
                         float5,
                         float6,
                     });
}

void CWindowActionShake::Read(ByteReader& reader) {
  ReadFields(reader, {
                         int1,
                         float1,
                         float2,
                         float3,
                         float4,
                         float5,
                         float6,
                     });
}

// The last four floats are stored from version 11 on, making 44 bytes instead of 28.
void CWindowActionScroll::Read(ByteReader& reader) {
  ReadFields(reader, {
                         float1,
                         float2,
                         float3,
                         float4,
                         float5,
                         float6,
                         int1,
                         {float7, Since{11}},
                         {float8, Since{11}},
                         {float9, Since{11}},
                         {float10, Since{11}},
                     });
}

// The order is the stream's, not the members' numbering: int5 stands before int4, behind the two
// dropped numbers.
void CWindowActionFlash::Read(ByteReader& reader) {
  ReadFields(reader, {
                         int1,
                         float1,
                         float2,
                         int2,
                         byte1,
                         int3,
                         Dropped::U32,
                         Dropped::U32,
                         int5,
                         int4,
                         int6,
                     });
}

// The two numbers behind the text go nowhere, but must be consumed or the next action would start
// eight bytes early.
void CWindowActionVideo::Read(ByteReader& reader) {
  ReadFields(reader, {
                         int1,
                         int2,
                         int3,
                         byte1,
                         int4,
                         text1,
                         Dropped::U32,
                         Dropped::U32,
                     });
}

void CWindowActionChange::Read(ByteReader& reader) {
  ReadFields(reader, {
                         int1,
                         int2,
                         int3,
                         int4,
                         byte1,
                     });
}

// Three layouts: up to version 4, versions 5 to 35, and from 36 on one that a mode byte selects.
// ReadFields touches only the members it is given, so those outside the chosen list, and mode
// before version 36, keep the values they had.
void CWindowActionFrameAnim::Read(ByteReader& reader) {
  const uint32_t v = LoadedVersion;
  if (v <= 4u) {
    ReadFields(reader, {
                           int1,
                           int2,
                           int3,
                           int4,
                           Dropped::U32,
                           Dropped::U32,
                           Dropped::U8,
                       });
    return;
  }
  // Versions up to 4 have returned by now, so this covers 5 to 35.
  if (v <= 35u) {
    ReadFields(reader, {
                           int1,
                           int4,
                           Dropped::Text,
                       });
    return;
  }
  mode = reader.ReadU8();
  switch (mode) {
    case 0:
      ReadFields(reader, {
                             int1,
                             int7,
                             int8,
                             int5,
                             int6,
                             int9,
                         });
      break;
    // Unlike mode 0 there is no int5 between int8 and int6, and a counted run of pairs follows the
    // fixed fields.
    case 1: {
      ReadFields(reader, {
                             int1,
                             int7,
                             int8,
                             int6,
                             int9,
                         });
      // Each pair takes 8 bytes. The size is worked out in 64 bits because a count of 0x20000000
      // would wrap to 0 in 32 and pass the check.
      const uint32_t pairs = reader.ReadU32();
      // A damaged count fails here, before anything is sized by it.
      reader.Expect(uint64_t{pairs} * 8);
      // A count of 3 passes over 24 bytes, a count of 0 over none.
      reader.Skip(size_t{pairs} * 8);  // the pairs are dropped
      break;
    }
    case 2:
      ReadFields(reader, {
                             int1,
                             text1,
                         });
      break;
    // A mode of 3 or more is no error: only the mode byte is consumed, and the next read starts
    // right behind it.
    default:  // no fields
      break;
  }
}

// Thirteen fields of four bytes, 52 in all, the same in every version.
void CWindowActionSrcMove::Read(ByteReader& reader) {
  ReadFields(reader, {
                         int1,
                         int2,
                         int3,
                         int4,
                         float1,
                         float2,
                         float3,
                         float4,
                         float5,
                         float6,
                         float7,
                         float8,
                         int5,
                     });
}

void CWindowActionZMove::Read(ByteReader& reader) {
  ReadFields(reader, {
                         int1,
                         float1,
                         float2,
                     });
}

// Same layout as Alpha.
void CWindowActionMozaic::Read(ByteReader& reader) {
  ReadFields(reader, {
                         int1,
                         float1,
                         float2,
                         int2,
                     });
}

// The single byte comes last, so the action takes 25 bytes: six fields of four and this one, with
// no padding.
void CWindowActionSpiral::Read(ByteReader& reader) {
  ReadFields(reader, {
                         int1,
                         float1,
                         float2,
                         float3,
                         int2,
                         int3,
                         byte1,
                     });
}
