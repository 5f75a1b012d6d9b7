// Reading one image file directory: entries, field types and the tag table.
#include <cstring>

#include "TiffCodecs.h"
#include "TiffDirectory.h"
#include "frame/FormatIo.h"

namespace Kestrel {
namespace Tiff {

using Formats::Block;
using Formats::Fail;

namespace {

constexpr uint32_t kAnyType = 0;

// A narrower type passes where its whole range fits the expected one: a SHORT width is fine where
// LONG is expected. SSHORT takes BYTE but not SHORT, since 65535 would not fit.
bool Accepts(uint32_t expected, uint32_t actual) {
  switch (expected) {
    case kAnyType: return true;
    case K_TIFF_SHORT: return actual == K_TIFF_SHORT || actual == K_TIFF_BYTE;
    case K_TIFF_LONG: return actual == K_TIFF_LONG || actual == K_TIFF_SHORT || actual == K_TIFF_BYTE;
    case K_TIFF_SSHORT: return actual == K_TIFF_SSHORT || actual == K_TIFF_BYTE || actual == K_TIFF_SBYTE;
    case K_TIFF_SLONG:
      return actual == K_TIFF_SLONG || actual == K_TIFF_SHORT || actual == K_TIFF_SSHORT || actual == K_TIFF_BYTE ||
             actual == K_TIFF_SBYTE;
    case K_TIFF_DOUBLE: return actual == K_TIFF_DOUBLE || actual == K_TIFF_FLOAT;
    default: return actual == expected;
  }
}

// One 12-byte directory entry. Slot is worked out from the entry's position rather than read, so
// the value can be fetched later, after other reads have moved the reader.
struct Entry {
  uint16_t Tag;
  uint16_t Type;
  uint32_t Count;
  int64_t Slot;  // position of the 4-byte value or offset
};

// Field readers over the file's binary reader. Every value that lies outside the
// entry is checked against the stream's length before a buffer is made for it.
class Fields {
 public:
  Fields(TiffFileState* s, uint64_t streamLength) : s_(s), length_(streamLength) {}

  // Checks the entry without touching the stream, so a wrong type or count is refused before
  // memory is allocated. An expected count of 0 accepts whatever count the entry has.
  KResult Header(const Entry& e, uint32_t expectedType, uint32_t expectedCount) const {
    if (!Accepts(expectedType, e.Type)) return Fail(K_E_FORMAT);
    if (expectedCount != 0 && e.Count != expectedCount) return Fail(K_E_FORMAT);
    return K_OK;
  }

  // Reads the value bytes of an entry (count values of the entry's type) into a new
  // block, in host byte order. One extra zero byte follows the values.
  KResult Raw(const Entry& e, Block<uint8_t>& out) {
    uint32_t size = TiffTypeSize(e.Type);
    uint64_t bytes = (uint64_t)e.Count * size;
    // Up to 4 bytes of values sit in the slot itself; larger ones are replaced there by an offset
    // from Base. Two SHORTs are inline, three SHORTs take 6 bytes and are stored elsewhere.
    int64_t position = e.Slot;
    if (bytes > 4) {
      uint32_t offset;
      K_TRY(KBinaryReaderSetPosition(s_->Reader, e.Slot));
      K_TRY(KBinaryReaderReadUInt32(s_->Reader, &offset));
      position = s_->Base + (int64_t)offset;
      // The position is compared first, so the subtraction cannot wrap around. Both values count
      // from the start of the stream, not from Base.
      if (position < 0 || (uint64_t)position > length_ || bytes > length_ - (uint64_t)position)
        return Fail(K_E_END_OF_STREAM);
    }
    K_TRY(out.Allocate(bytes + 1));
    out[(size_t)bytes] = 0;
    K_TRY(KBinaryReaderSetPosition(s_->Reader, position));
    K_TRY(KBinaryReaderRead(s_->Reader, out.Get(), (uint32_t)bytes));
    // The block read delivers the file's bytes as they are, so big-endian values (ByteOrder 1) are
    // turned round here and later readers can copy them directly.
    if (s_->ByteOrder == 1) {
      // Rationals are two 32-bit words, each swapped on its own.
      unsigned unit = (e.Type == K_TIFF_RATIONAL || e.Type == K_TIFF_SRATIONAL) ? 4 : size;
      if (unit > 1) TiffSwapSamples(out.Get(), (size_t)(bytes / unit), unit);
    }
    return K_OK;
  }

  // Reads value i as 32 bits unsigned. The default branch takes 4 bytes, so callers must first
  // restrict the type to BYTE, SHORT or LONG, as Header does when LONG is expected.
  static uint32_t Widen(const uint8_t* p, uint32_t type, uint32_t i) {
    switch (type) {
      case K_TIFF_BYTE: return p[i];
      case K_TIFF_SHORT: {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return v;
      }
      default: {
        uint32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        return v;
      }
    }
  }

  // The target is written last, so a field that fails to read keeps its earlier value.
  KResult Single(const Entry& e, uint32_t* pValue) {
    K_TRY(Header(e, K_TIFF_LONG, 1));
    Block<uint8_t> raw;
    K_TRY(Raw(e, raw));
    *pValue = Widen(raw.Get(), e.Type, 0);
    return K_OK;
  }

  // An expected count of 0 allows an empty array too; out then has one unset element, and callers
  // that need values must check e.Count themselves.
  KResult Array(const Entry& e, uint32_t expectedCount, Block<uint32_t>& out) {
    K_TRY(Header(e, K_TIFF_LONG, expectedCount));
    Block<uint8_t> raw;
    K_TRY(Raw(e, raw));
    K_TRY(out.Allocate(e.Count ? e.Count : 1));
    for (uint32_t i = 0; i < e.Count; i++) out[i] = Widen(raw.Get(), e.Type, i);
    return K_OK;
  }

  // A text field: Count bytes and a NUL after them unless the last one is a NUL.
  KResult Ascii(const Entry& e, uint32_t expectedLength, uint32_t expectedStrings, char** pText, uint32_t* pStrings) {
    K_TRY(Header(e, K_TIFF_ASCII, 0));
    Block<uint8_t> raw;
    K_TRY(Raw(e, raw));  // Count bytes and one zero byte
    uint32_t length = e.Count;
    // Counts the zero byte Raw appends when the text lacks its own: "abc" with Count 3 becomes
    // length 4. The zero test comes first so that an empty field does not index before the buffer;
    // it yields one empty string.
    if (length == 0 || raw[length - 1] != 0) length++;
    uint32_t strings = 0;
    // A field may hold several strings, each ended by a NUL: the six bytes of "ab", NUL, "cd", NUL
    // count as 2.
    for (uint32_t i = 0; i < length; i++)
      if (raw[i] == 0) strings++;
    if ((expectedLength && length != expectedLength) || (expectedStrings && strings != expectedStrings))
      return Fail(K_E_FORMAT);
    // The caller takes over the buffer and must free it. With a null pText the field is merely
    // checked.
    if (pText) {
      *pText = (char*)raw.Release();
      *pStrings = strings;
    }
    return K_OK;
  }

  // Raw has already swapped the two words separately, so they can be copied as they stand. A zero
  // denominator is let through; the resolution conversion turns it into 0.
  KResult Rational(const Entry& e, uint32_t* pNumerator, uint32_t* pDenominator) {
    K_TRY(Header(e, K_TIFF_RATIONAL, 1));
    Block<uint8_t> raw;
    K_TRY(Raw(e, raw));
    std::memcpy(pNumerator, raw.Get(), 4);
    std::memcpy(pDenominator, raw.Get() + 4, 4);
    return K_OK;
  }

  // Keeps a field in its own type, for tags whose meaning depends on the image and for unknown
  // ones. It overwrites Data without freeing it, so an earlier buffer must be released first.
  KResult Value(const Entry& e, TiffFieldValue* pValue) {
    pValue->Type = e.Type;
    pValue->Count = e.Count;
    pValue->Data = nullptr;
    // The size of an unknown type cannot be computed. The entry still succeeds, with its type and
    // count recorded and null Data.
    if (TiffTypeSize(e.Type) == 0) return K_OK;
    Block<uint8_t> raw;
    K_TRY(Raw(e, raw));
    if (e.Type == K_TIFF_ASCII) {
      uint32_t length = e.Count;
      if (length == 0 || raw[length - 1] != 0) length++;
      uint32_t strings = 0;
      for (uint32_t i = 0; i < length; i++)
        if (raw[i] == 0) strings++;
      // For text, Count becomes the number of strings and no longer the number of bytes.
      pValue->Count = strings;
    }
    pValue->Data = raw.Release();
    return K_OK;
  }

 private:
  // Borrowed: the file state must outlive this helper, and reading fields moves its reader.
  TiffFileState* s_;
  uint64_t length_;
};

// Clearing the pointer and count keeps the record consistent if the read that follows fails.
void FreeValue(TiffFieldValue* v) {
  KFree(v->Data);
  v->Data = nullptr;
  v->Count = 0;
}

// Replaces a text field of the record, releasing an earlier value.
void PutText(char** field, uint32_t* count, char* text, uint32_t strings) {
  KFree(*field);
  *field = text;
  if (count) *count = strings;
}

}  // namespace

// A result of 0 marks a type of unknown size; callers test for it before reading values.
uint32_t TiffTypeSize(uint32_t type) {
  static const uint8_t sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < 13 ? sizes[type] : 0;
}

// Tests the shape "YYYY:MM:DD HH:MM:SS" and not the calendar, so a month of 99 passes. The length
// test comes first and keeps the fixed positions inside the text.
bool TiffIsDateTime(const char* t) {
  static const int digits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
  if (std::strlen(t) != 19) return false;
  for (int i : digits)
    if (t[i] < '0' || t[i] > '9') return false;
  return t[4] == ':' && t[7] == ':' && t[13] == ':' && t[16] == ':' && t[10] == ' ';
}

// Wipes the record without freeing what it points to, so it belongs on a record that owns nothing
// yet. PageNumber keeps the value set here unless tag 297 is read.
void TiffClearInfo(TiffInfo* pInfo) {
  std::memset(pInfo, 0, sizeof *pInfo);
  pInfo->Threshholding = 1;
  pInfo->PageNumber = 0xFFFFFFFFu;
}

// Values that stand when the file omits a tag: uncompressed, normal bit order, top-left
// orientation, interleaved samples, inches, no predictor. The huge RowsPerStrip makes the layout
// check see a single strip.
TiffDirectory::TiffDirectory() {
  TiffClearInfo(&Info);
  Info.Compression = 1;
  Info.FillOrder = 1;
  Info.Orientation = 1;
  Info.PlanarConfiguration = 1;
  Info.ResolutionUnit = 2;
  Info.Predictor = 1;
  Info.RowsPerStrip = 0xFFFFFFFFu;
  Info.Layout = 1;
}

// Runs after a failed read as well, so TiffReadDirectory may return half way and leave what it has
// stored to the record.
TiffDirectory::~TiffDirectory() { TiffInfoFree(&Info); }

// Fills the record in one pass over the entries and relies on their ascending tags: the sample
// count (258) is known before the fields sized by it, and chunk offsets before their byte counts.
// withInfo adds descriptive fields, keepUnknown collects the rest. Combinations of fields are
// largely judged later, by TiffCheckLayout and TiffDecodePixels.
KResult TiffReadDirectory(TiffFileState* s, int64_t position, bool withInfo, bool keepUnknown, TiffDirectory& d) {
  TiffInfo& info = d.Info;
  int64_t length = 0;
  HKStream hStream = nullptr;
  K_TRY(KBinaryReaderGetStream(s->Reader, &hStream));
  K_TRY(KStreamGetLength(hStream, &length));
  K_TRY(KBinaryReaderSetPosition(s->Reader, position));
  uint16_t count = 0;
  K_TRY(KBinaryReaderReadUInt16(s->Reader, &count));
  // The entries and the next-directory offset must be in the file before anything
  // is made for them.
  if ((uint64_t)position + 2 + 12ull * count + 4 > (uint64_t)length) return Fail(K_E_END_OF_STREAM);
  Fields fields(s, (uint64_t)length);

  // One sample record until BitsPerSample says otherwise.
  {
    Block<TiffSampleRecord> samples;
    K_TRY(samples.Allocate(1));
    samples[0] = TiffSampleRecord{0, 1, -1};
    info.Samples = samples.Release();
    info.SamplesPerPixel = 1;
  }
  if (keepUnknown) {
    Block<TiffUnknownField> unknown;
    // An entry adds at most one unknown field, so room for count of them is enough and the array
    // need not grow.
    K_TRY(unknown.Allocate(count ? count : 1, true));
    info.UnknownFields = unknown.Release();
  }

  int previousTag = -1;
  for (uint32_t i = 0; i < count; i++) {
    // The position is computed afresh for each entry because reading a field's value leaves the
    // reader elsewhere.
    int64_t at = position + 2 + 12 * (int64_t)i;
    Entry e;
    K_TRY(KBinaryReaderSetPosition(s->Reader, at));
    K_TRY(KBinaryReaderReadUInt16(s->Reader, &e.Tag));
    K_TRY(KBinaryReaderReadUInt16(s->Reader, &e.Type));
    K_TRY(KBinaryReaderReadUInt32(s->Reader, &e.Count));
    e.Slot = at + 8;
    // Descending tags are refused, as the cases below depend on the order. Equal tags are
    // tolerated: the first one counts, and repeats are treated like unknown fields.
    if ((int)e.Tag < previousTag) return Fail(K_E_FORMAT);
    bool repeated = (int)e.Tag == previousTag;
    previousTag = e.Tag;

    bool recognised = !repeated;
    if (!repeated) {
      switch (e.Tag) {
        case 254:
          K_TRY(fields.Single(e, &info.NewSubfileType));
          d.NewSubfileTypeGiven = true;
          break;
        case 255: {
          uint32_t v;
          K_TRY(fields.Single(e, &v));
          // The older subfile tag is used when 254 is absent, which the order has already settled.
          // Its values 1, 2 and 3 map to 0, 1 and 2; others change nothing.
          if (!d.NewSubfileTypeGiven) {
            if (v == 1) info.NewSubfileType = 0;
            else if (v == 2) info.NewSubfileType = 1;
            else if (v == 3) info.NewSubfileType = 2;
          }
          break;
        }
        case 256:
          K_TRY(fields.Single(e, &info.Width));
          if (info.Width == 0) return Fail(K_E_FORMAT);
          d.WidthGiven = true;
          break;
        case 257:
          K_TRY(fields.Single(e, &info.Height));
          if (info.Height == 0) return Fail(K_E_FORMAT);
          d.HeightGiven = true;
          break;
        // The number of depths given here fixes SamplesPerPixel; tag 277 can merely confirm it
        // later.
        case 258: {
          Block<uint32_t> bits;
          K_TRY(fields.Array(e, 0, bits));
          if (e.Count == 0) return Fail(K_E_FORMAT);
          Block<TiffSampleRecord> samples;
          K_TRY(samples.Allocate(e.Count));
          for (uint32_t k = 0; k < e.Count; k++) {
            if (bits[k] == 0) return Fail(K_E_FORMAT);
            samples[k] = TiffSampleRecord{bits[k], 1, -1};
          }
          // The old records go once the new ones are complete, so a failure above leaves Samples
          // and its count matching.
          KFree(info.Samples);
          info.Samples = samples.Release();
          info.SamplesPerPixel = e.Count;
          info.ExtraSamples = 0;
          break;
        }
        // Stored without judging the value. CheckSupported decides when pixels are wanted, so the
        // directory of an image that cannot be decoded still reads.
        case 259: K_TRY(fields.Single(e, &info.Compression)); break;
        case 262:
          K_TRY(fields.Single(e, &info.Photometric));
          d.PhotometricGiven = true;
          break;
        case 263: if (withInfo) K_TRY(fields.Single(e, &info.Threshholding)); break;
        case 264: if (withInfo) K_TRY(fields.Single(e, &info.CellWidth)); break;
        case 265: if (withInfo) K_TRY(fields.Single(e, &info.CellLength)); break;
        case 266: K_TRY(fields.Single(e, &info.FillOrder)); break;
        case 269:
        case 270:
        case 271:
        case 272: {
          // A skipped text still counts as recognised, so it does not turn up among the unknown
          // fields either.
          if (!withInfo) break;
          char** field = e.Tag == 269 ? &info.DocumentName : e.Tag == 270 ? &info.ImageDescription
                                      : e.Tag == 271 ? &info.Make : &info.Model;
          uint32_t* n = e.Tag == 269 ? &info.DocumentNameCount : e.Tag == 270 ? &info.ImageDescriptionCount
                                     : e.Tag == 271 ? &info.MakeCount : &info.ModelCount;
          char* text = nullptr;
          uint32_t strings = 0;
          K_TRY(fields.Ascii(e, 0, 0, &text, &strings));
          PutText(field, n, text, strings);
          break;
        }
        case 273:
        case 324: {
          bool tiles = e.Tag == 324;
          // Tag 273 sorts before 324, so chunks present here mean the file declares both strips
          // and tiles.
          if (tiles && info.Chunks) return Fail(K_E_FORMAT);
          Block<uint32_t> offsets;
          K_TRY(fields.Array(e, 0, offsets));
          if (e.Count == 0) return Fail(K_E_FORMAT);
          Block<TiffChunk> chunks;
          K_TRY(chunks.Allocate(e.Count));
          for (uint32_t k = 0; k < e.Count; k++) {
            if (offsets[k] == 0) return Fail(K_E_FORMAT);
            // A byte count of 0 means not given yet. The decoder computes the size itself if it
            // stays so and the data is uncompressed.
            chunks[k] = TiffChunk{offsets[k], 0};
          }
          KFree(info.Chunks);
          info.Chunks = chunks.Release();
          info.ChunkCount = e.Count;
          d.ByteCountsGiven = false;
          d.TileOffsets = tiles;
          info.Layout = tiles ? 2 : 1;
          break;
        }
        case 274: K_TRY(fields.Single(e, &info.Orientation)); break;
        case 277: {
          uint32_t v;
          K_TRY(fields.Single(e, &v));
          // Three depths in tag 258 with a 4 here is a contradiction. Without tag 258 the count to
          // match is 1.
          if (v != info.SamplesPerPixel) return Fail(K_E_FORMAT);
          break;
        }
        case 278:
          K_TRY(fields.Single(e, &info.RowsPerStrip));
          if (info.RowsPerStrip == 0) return Fail(K_E_FORMAT);
          break;
        case 279:
        case 325: {
          bool tiles = e.Tag == 325;
          // Byte counts must belong to the same kind of chunk as the offsets read before them; 279
          // goes with 273, 325 with 324.
          if (!info.Chunks || d.TileOffsets != tiles) return Fail(K_E_FORMAT);
          Block<uint32_t> counts;
          K_TRY(fields.Array(e, info.ChunkCount, counts));
          for (uint32_t k = 0; k < e.Count; k++) {
            // Zero is reserved for a missing count, so an explicit one is refused.
            if (counts[k] == 0) return Fail(K_E_FORMAT);
            info.Chunks[k].ByteCount = counts[k];
          }
          d.ByteCountsGiven = true;
          break;
        }
        case 282: K_TRY(fields.Rational(e, &info.XResolutionNumerator, &info.XResolutionDenominator)); break;
        case 283: K_TRY(fields.Rational(e, &info.YResolutionNumerator, &info.YResolutionDenominator)); break;
        case 284: K_TRY(fields.Single(e, &info.PlanarConfiguration)); break;
        case 285:
        case 305:
        case 315:
        case 316:
        case 33432: {
          if (!withInfo) break;
          char** field = e.Tag == 285 ? &info.PageName : e.Tag == 305 ? &info.Software
                         : e.Tag == 315 ? &info.Artist : e.Tag == 316 ? &info.HostComputer : &info.Copyright;
          uint32_t* n = e.Tag == 285 ? &info.PageNameCount : e.Tag == 305 ? &info.SoftwareCount
                        : e.Tag == 315 ? &info.ArtistCount : e.Tag == 316 ? &info.HostComputerCount
                                                                          : &info.CopyrightCount;
          char* text = nullptr;
          uint32_t strings = 0;
          K_TRY(fields.Ascii(e, 0, 0, &text, &strings));
          PutText(field, n, text, strings);
          break;
        }
        case 286: K_TRY(fields.Rational(e, &info.XPositionNumerator, &info.XPositionDenominator)); break;
        case 287: K_TRY(fields.Rational(e, &info.YPositionNumerator, &info.YPositionDenominator)); break;
        case 296: K_TRY(fields.Single(e, &info.ResolutionUnit)); break;
        case 297: {
          if (!withInfo) break;
          Block<uint32_t> pages;
          K_TRY(fields.Array(e, 2, pages));
          info.PageNumber = pages[0];
          info.PageCount = pages[1];
          break;
        }
        case 306: {
          if (!withInfo) break;
          char* text = nullptr;
          uint32_t strings = 0;
          K_TRY(fields.Ascii(e, 20, 1, &text, &strings));
          if (!TiffIsDateTime(text)) {
            // Ascii has handed the buffer over and the record does not own it yet, so it must be
            // freed here.
            KFree(text);
            return Fail(K_E_FORMAT);
          }
          PutText(&info.DateTime, nullptr, text, strings);
          break;
        }
        case 317: K_TRY(fields.Single(e, &info.Predictor)); break;
        case 320:
          FreeValue(&info.ColorMap);
          // Type and count stay unchecked here; CheckSupported compares them with the bit depth.
          K_TRY(fields.Value(e, &info.ColorMap));
          break;
        case 322:
        case 323: {
          uint32_t v;
          K_TRY(fields.Single(e, &v));
          // TIFF requires multiples of 16. The decoder also depends on it, because tiles with
          // fewer than 8 bits per sample then start on a byte boundary.
          if (v == 0 || v % 16 != 0) return Fail(K_E_FORMAT);
          if (e.Tag == 322) info.TileWidth = v, d.TileWidthGiven = true;
          else info.TileLength = v, d.TileLengthGiven = true;
          break;
        }
        case 338: {
          Block<uint32_t> kinds;
          K_TRY(fields.Array(e, 0, kinds));
          // Extra samples are the last ones of a pixel: with 4 samples and one kind, the kind goes
          // to index 3. This limit keeps that index from wrapping and lets CheckSupported subtract
          // the counts.
          if (e.Count > info.SamplesPerPixel) return Fail(K_E_FORMAT);
          for (uint32_t k = 0; k < e.Count; k++)
            info.Samples[info.SamplesPerPixel - e.Count + k].ExtraKind = (int32_t)kinds[k];
          info.ExtraSamples = e.Count;
          break;
        }
        case 339: {
          Block<uint32_t> formats;
          // Exactly one format per sample is required, so the loop stays within Samples.
          K_TRY(fields.Array(e, info.SamplesPerPixel, formats));
          for (uint32_t k = 0; k < e.Count; k++) info.Samples[k].Format = formats[k];
          break;
        }
        case 340:
          FreeValue(&info.SMinSampleValue);
          K_TRY(fields.Value(e, &info.SMinSampleValue));
          break;
        case 341:
          FreeValue(&info.SMaxSampleValue);
          K_TRY(fields.Value(e, &info.SMaxSampleValue));
          break;
        default:
          recognised = false;
          break;
      }
    }
    if (!recognised && keepUnknown) {
      TiffUnknownField& u = info.UnknownFields[info.UnknownFieldCount];
      u.Tag = e.Tag;
      K_TRY(fields.Value(e, &u.Value));
      // Counted once its value has been read, so a failed entry is not part of the list.
      info.UnknownFieldCount++;
    }
  }

  uint32_t next = 0;
  K_TRY(KBinaryReaderSetPosition(s->Reader, position + 2 + 12 * (int64_t)count));
  K_TRY(KBinaryReaderReadUInt32(s->Reader, &next));
  // NextIfd becomes a stream position, with -1 for the last directory. It is set when the whole
  // directory has been read, so a failure leaves the earlier value.
  s->NextIfd = next == 0 ? -1 : s->Base + (int64_t)next;
  return K_OK;
}

}  // namespace Tiff
}  // namespace Kestrel
