/*
 * Encodes component planes to a JP2 file and decodes one back, with OpenJPEG working on memory
 * through stream callbacks. Encoding copies the planes into an opj_image_t, compresses into the
 * caller's vector and then lets InsertCaptureResolution add the dpi. Decoding reads the header
 * boxes first, then OpenJPEG's header, and checks the announced sizes before it decodes samples.
 * CodecHandles frees the OpenJPEG objects on each way out, except for a decoded image, which
 * passes to DecodedImage because the component pointers refer into it.
 */
#include "Jpeg2000Codec.h"

#include <algorithm>

#include <openjpeg.h>

#include <cstring>

namespace Kestrel {
namespace Jp2 {

namespace {

// OpenJPEG reports through callbacks; the module reports through results only.
void Silent(const char*, void*) {}

// Handlers belong to one codec object, so both directions call this right after creating theirs
// and before setup can report anything.
void SilenceCodec(opj_codec_t* codec) {
  opj_set_info_handler(codec, Silent, nullptr);
  opj_set_warning_handler(codec, Silent, nullptr);
  opj_set_error_handler(codec, Silent, nullptr);
}

// Source of the decoder's stream. The callbacks keep position <= length, which the subtraction in
// SkipMemory relies on.
struct MemoryReader {
  const uint8_t* data;
  size_t length;
  size_t position;
};

// Copies what is left when that is less than count. At the end it returns (OPJ_SIZE_T)-1,
// OpenJPEG's sign for the end of the stream; 0 would not say that.
OPJ_SIZE_T ReadMemory(void* buffer, OPJ_SIZE_T count, void* user) {
  MemoryReader* m = static_cast<MemoryReader*>(user);
  if (m->position >= m->length) return static_cast<OPJ_SIZE_T>(-1);
  size_t n = m->length - m->position;
  if (n > count) n = count;
  std::memcpy(buffer, m->data + m->position, n);
  m->position += n;
  return n;
}

// Returns the distance really moved. A forward skip stops at the end of the data: with 10 bytes
// left, a skip of 25 returns 10. A backward skip past the start is refused and moves nothing.
OPJ_OFF_T SkipMemory(OPJ_OFF_T count, void* user) {
  MemoryReader* m = static_cast<MemoryReader*>(user);
  if (count < 0) {
    if (static_cast<size_t>(-count) > m->position) return -1;
    m->position -= static_cast<size_t>(-count);
    return count;
  }
  size_t n = m->length - m->position;
  if (static_cast<uint64_t>(count) < n) n = static_cast<size_t>(count);
  m->position += n;
  return static_cast<OPJ_OFF_T>(n);
}

// A position equal to the length is accepted; the next read then reports the end.
OPJ_BOOL SeekMemory(OPJ_OFF_T position, void* user) {
  MemoryReader* m = static_cast<MemoryReader*>(user);
  if (position < 0 || static_cast<uint64_t>(position) > m->length) return OPJ_FALSE;
  m->position = static_cast<size_t>(position);
  return OPJ_TRUE;
}

// Target of the encoder's stream. The position may lie before the end of the vector, because
// OpenJPEG goes back to fill in the length of the codestream box once the codestream is written.
struct MemoryWriter {
  std::vector<uint8_t>* out;
  size_t position;
};

// Grows the vector just as far as the write reaches. Bytes that exist already are overwritten in
// place, so going back to patch a length does not cut off what follows it.
OPJ_SIZE_T WriteMemory(void* buffer, OPJ_SIZE_T count, void* user) {
  MemoryWriter* m = static_cast<MemoryWriter*>(user);
  if (m->position + count > m->out->size()) m->out->resize(m->position + count);
  std::memcpy(m->out->data() + m->position, buffer, count);
  m->position += count;
  return count;
}

// Moving past the end extends the file with zero bytes, which a later write can fill. This keeps
// position <= size for the writer too.
OPJ_OFF_T SkipWriter(OPJ_OFF_T count, void* user) {
  MemoryWriter* m = static_cast<MemoryWriter*>(user);
  if (count < 0 && static_cast<size_t>(-count) > m->position) return -1;
  m->position = static_cast<size_t>(static_cast<OPJ_OFF_T>(m->position) + count);
  if (m->position > m->out->size()) m->out->resize(m->position);
  return count;
}

OPJ_BOOL SeekWriter(OPJ_OFF_T position, void* user) {
  MemoryWriter* m = static_cast<MemoryWriter*>(user);
  if (position < 0) return OPJ_FALSE;
  m->position = static_cast<size_t>(position);
  if (m->position > m->out->size()) m->out->resize(m->position);
  return OPJ_TRUE;
}

// Owns whatever has been created so far, so that EncodeMemory and DecodeMemory can return at any
// step. Code that destroys or hands over a member itself must set it to null, or the destructor
// would free it a second time.
struct CodecHandles {
  opj_codec_t* codec = nullptr;
  opj_stream_t* stream = nullptr;
  opj_image_t* image = nullptr;
  ~CodecHandles() {
    if (stream) opj_stream_destroy(stream);
    if (codec) opj_destroy_codec(codec);
    if (image) opj_image_destroy(image);
  }
};

OPJ_COLOR_SPACE ToOpenJpeg(ColorSpace c) {
  switch (c) {
    case ColorSpace::Gray: return OPJ_CLRSPC_GRAY;
    case ColorSpace::Srgb: return OPJ_CLRSPC_SRGB;
    case ColorSpace::Sycc: return OPJ_CLRSPC_SYCC;
    default: return OPJ_CLRSPC_UNKNOWN;
  }
}

// With palettes and channel definitions left to us, OpenJPEG does not report the
// colour space either: it comes from the header's colour specification box.
ColorSpace FromEnumerated(uint32_t enumcs, ColorSpace fallback) {
  // 0 means that ReadHeaderContents found no enumerated space, for example because the box holds a
  // profile; OpenJPEG's own answer then counts. A space that is present but not listed gives
  // Unknown rather than the fallback.
  switch (enumcs) {
    case 16: return ColorSpace::Srgb;
    case 17: return ColorSpace::Gray;
    case 18: return ColorSpace::Sycc;
    case 0: return fallback;
    default: return ColorSpace::Unknown;
  }
}

ColorSpace FromOpenJpeg(OPJ_COLOR_SPACE c) {
  switch (c) {
    case OPJ_CLRSPC_GRAY: return ColorSpace::Gray;
    case OPJ_CLRSPC_SRGB: return ColorSpace::Srgb;
    case OPJ_CLRSPC_SYCC: return ColorSpace::Sycc;
    default: return ColorSpace::Unknown;
  }
}

}  // namespace

// Ends the life of the samples too: the data pointers in components refer into this image.
DecodedImage::~DecodedImage() {
  if (image_) opj_image_destroy(static_cast<opj_image_t*>(image_));
}

// Takes ownership of an opj_image_t. The image held before is destroyed, so data pointers taken
// from it end here.
void DecodedImage::Adopt(void* openJpegImage) {
  if (image_) opj_image_destroy(static_cast<opj_image_t*>(image_));
  image_ = openJpegImage;
}

// Each level beyond the first halves the image, so n levels need the smaller side shifted right by
// n - 1 to be at least 1. For 3 x 40 and a request of 6, 3 >> 1 is 1 but 3 >> 2 is 0, which leaves
// 2.
int ClampResolutions(int requested, int width, int height) {
  int n = requested < 1 ? 1 : requested;
  int smaller = width < height ? width : height;
  while (n > 1 && (smaller >> (n - 1)) < 1) n--;
  return n;
}

KResult EncodeMemory(const EncodeImage& in, const EncodeParameters& p, std::vector<uint8_t>* file) {
  int components = static_cast<int>(in.planes.size());
  if (components < 1 || components > 4 || in.width <= 0 || in.height <= 0) return K_E_FORMAT;
  opj_image_cmptparm_t parameters[4];
  std::memset(parameters, 0, sizeof(parameters));
  for (int c = 0; c < components; c++) {
    const EncodePlane& plane = in.planes[c];
    if (plane.dx < 1 || plane.dy < 1) return K_E_FORMAT;
    parameters[c].dx = static_cast<OPJ_UINT32>(plane.dx);
    parameters[c].dy = static_cast<OPJ_UINT32>(plane.dy);
    // Rounded up, so that a partly covered last column or row keeps its sample: a width of 37 with
    // dx = 2 gives 19. The caller's plane must hold this many.
    parameters[c].w = static_cast<OPJ_UINT32>((in.width + plane.dx - 1) / plane.dx);
    parameters[c].h = static_cast<OPJ_UINT32>((in.height + plane.dy - 1) / plane.dy);
    parameters[c].prec = static_cast<OPJ_UINT32>(in.precision);
    parameters[c].sgnd = in.isSigned ? 1 : 0;
  }
  CodecHandles h;
  h.image = opj_image_create(static_cast<OPJ_UINT32>(components), parameters, ToOpenJpeg(in.colorSpace));
  if (!h.image) return K_E_FORMAT;
  // opj_image_create sets up the components but not the image area, which the encoder needs as
  // well.
  h.image->x0 = h.image->y0 = 0;
  h.image->x1 = static_cast<OPJ_UINT32>(in.width);
  h.image->y1 = static_cast<OPJ_UINT32>(in.height);
  // Up to 8 bits a sample takes one byte, above that two, in the byte order of the machine.
  int bytes = (in.precision + 7) / 8;
  // Moves the sample's sign bit to bit 31. For 12 bits the shift is 20: 0xFFF becomes 0xFFF00000
  // and comes back as -1.
  int shift = 32 - in.precision;
  for (int c = 0; c < components; c++) {
    OPJ_INT32* out = h.image->comps[c].data;
    int planeWidth = static_cast<int>(parameters[c].w), planeHeight = static_cast<int>(parameters[c].h);
    for (int y = 0; y < planeHeight; y++) {
      const uint8_t* row = in.planes[c].samples + y * in.planes[c].stride;
      for (int x = 0; x < planeWidth; x++) {
        uint32_t v;
        if (bytes == 1) {
          v = row[x];
        } else {
          uint16_t s;
          // memcpy, because a plane's rows need not be aligned for 16-bit access.
          std::memcpy(&s, row + 2 * x, 2);
          v = s;
        }
        // Signed samples go to the codec sign-extended from their precision.
        int32_t value = in.isSigned ? static_cast<int32_t>(v << shift) >> shift : static_cast<int32_t>(v);
        *out++ = value;
      }
    }
  }

  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  cp.irreversible = p.irreversible ? 1 : 0;
  cp.numresolution = ClampResolutions(p.numResolutions, in.width, in.height);
  cp.prog_order = static_cast<OPJ_PROG_ORDER>(p.progressionOrder);
  // Kept within 1..100, as the rates array has 100 entries and the loop below reads one per layer.
  cp.tcp_numlayers = p.numLayers < 1 ? 1 : (p.numLayers > 100 ? 100 : p.numLayers);
  for (int i = 0; i < cp.tcp_numlayers; i++) cp.tcp_rates[i] = p.rates[i];
  // Makes the encoder distribute its data by tcp_rates. A rate of 0 leaves the layer untruncated.
  cp.cp_disto_alloc = 1;
  // The transform across components is switched on for exactly three of them; gray, gray with
  // alpha and four components are coded independently.
  cp.tcp_mct = components == 3 ? 1 : 0;

  h.codec = opj_create_compress(OPJ_CODEC_JP2);
  if (!h.codec) return K_E_OUT_OF_MEMORY;
  SilenceCodec(h.codec);
  if (!opj_setup_encoder(h.codec, &cp, h.image)) return K_E_FAILED;
  // Failures up to here leave the caller's vector as it was; later ones can leave a partial file
  // in it.
  file->clear();
  MemoryWriter writer{file, 0};
  h.stream = opj_stream_create(1 << 16, OPJ_FALSE);
  if (!h.stream) return K_E_OUT_OF_MEMORY;
  // No free function is passed: writer lives on this stack frame and is not OpenJPEG's to release.
  opj_stream_set_user_data(h.stream, &writer, nullptr);
  opj_stream_set_write_function(h.stream, WriteMemory);
  opj_stream_set_skip_function(h.stream, SkipWriter);
  opj_stream_set_seek_function(h.stream, SeekWriter);
  if (!opj_start_compress(h.codec, h.image, h.stream) || !opj_encode(h.codec, h.stream) ||
      !opj_end_compress(h.codec, h.stream))
    return K_E_FAILED;
  // The stream writes into *file, so it is closed before InsertCaptureResolution shifts the bytes
  // there.
  opj_stream_destroy(h.stream);
  h.stream = nullptr;
  if (in.horzDpi > 0 && in.vertDpi > 0 && !InsertCaptureResolution(*file, in.horzDpi, in.vertDpi))
    return K_E_FAILED;
  return K_OK;
}

namespace {

// Samples per codestream byte that a file may announce. OpenJPEG allocates the
// whole image and its tiles before it reads a packet, so a forged header of a few
// hundred bytes would cost gigabytes; real files, even of a blank page, stay far
// below this. Small images are never refused.
constexpr uint64_t kSamplesPerByte = 4096;
// 4194304 samples, such as one component of 2048 x 2048. At 4096 samples per byte, files longer
// than 1024 bytes get a higher limit than this.
constexpr uint64_t kAlwaysAllowedSamples = uint64_t(1) << 22;

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Must run between opj_read_header, which supplies the sizes, and opj_decode, which allocates for
// them. One component of 65535 x 65535 would need a file of about 1 MB to pass.
bool SizesFitCodestream(opj_codec_t* codec, const opj_image_t* image, size_t length) {
  const uint64_t allowed = std::max<uint64_t>(kAlwaysAllowedSamples, uint64_t(length) * kSamplesPerByte);
  const uint64_t width = image->x1 - image->x0, height = image->y1 - image->y0;
  uint64_t samples = 0;
  for (OPJ_UINT32 c = 0; c < image->numcomps; c++) {
    const opj_image_comp_t& comp = image->comps[c];
    if (comp.dx == 0 || comp.dy == 0) return false;
    // The number of sample positions inside the image area: the rounded-up end less the rounded-up
    // start, which also holds for images that do not begin at 0.
    samples += (CeilDiv(image->x1, comp.dx) - CeilDiv(image->x0, comp.dx)) *
               (CeilDiv(image->y1, comp.dy) - CeilDiv(image->y0, comp.dy));
  }
  if (samples > allowed) return false;
  // One tile's buffers, clipped to the image, for every component.
  opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
  if (!info) return false;
  // Subsampling is ignored here, so for subsampled components this is an upper bound.
  const uint64_t tileSamples = std::min<uint64_t>(info->tdx, width) * std::min<uint64_t>(info->tdy, height) *
                               std::max<OPJ_UINT32>(image->numcomps, 1);
  // The info belongs to the caller of opj_get_cstr_info; tileSamples is computed first because it
  // reads from it.
  opj_destroy_cstr_info(&info);
  return tileSamples <= allowed;
}

}  // namespace

// With infoOnly it stops after the headers: sizes, colour space and boxes are filled, no samples
// are decoded, and neither a palette nor the announced size is a reason to refuse.
KResult DecodeMemory(const uint8_t* data, size_t length, bool infoOnly, DecodedImage* out) {
  if (!ReadHeaderBoxes(data, length, &out->boxes)) return K_E_FAILED;
  // Palette images are not read here; refusing them before OpenJPEG sees the file keeps
  // the answer the same whatever OpenJPEG makes of the palette.
  if (!infoOnly && out->boxes.hasPalette) return K_E_NOT_SUPPORTED;
  CodecHandles h;
  h.codec = opj_create_decompress(OPJ_CODEC_JP2);
  if (!h.codec) return K_E_OUT_OF_MEMORY;
  SilenceCodec(h.codec);
  opj_dparameters_t dp;
  opj_set_default_decoder_parameters(&dp);
  // Palettes and channel definitions are this module's business.
  dp.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
  if (!opj_setup_decoder(h.codec, &dp)) return K_E_FAILED;
  MemoryReader reader{data, length, 0};
  h.stream = opj_stream_create(1 << 16, OPJ_TRUE);
  if (!h.stream) return K_E_OUT_OF_MEMORY;
  opj_stream_set_user_data(h.stream, &reader, nullptr);
  // OpenJPEG compares lengths found in the file with the bytes that remain, and for that it has to
  // know the total.
  opj_stream_set_user_data_length(h.stream, length);
  opj_stream_set_read_function(h.stream, ReadMemory);
  opj_stream_set_skip_function(h.stream, SkipMemory);
  opj_stream_set_seek_function(h.stream, SeekMemory);
  if (!opj_read_header(h.stream, h.codec, &h.image) || !h.image) return K_E_FAILED;
  out->width = static_cast<int>(h.image->x1 - h.image->x0);
  out->height = static_cast<int>(h.image->y1 - h.image->y0);
  out->colorSpace = FromEnumerated(out->boxes.enumeratedColorSpace, FromOpenJpeg(h.image->color_space));
  if (!infoOnly) {
    if (!SizesFitCodestream(h.codec, h.image, length)) return K_E_FORMAT;
    if (!opj_decode(h.codec, h.stream, h.image) || !opj_end_decompress(h.codec, h.stream)) return K_E_FAILED;
    out->components.clear();
    for (OPJ_UINT32 c = 0; c < h.image->numcomps; c++) {
      const opj_image_comp_t& comp = h.image->comps[c];
      if (!comp.data) return K_E_FAILED;
      DecodedComponent d;
      d.width = static_cast<int>(comp.w);
      d.height = static_cast<int>(comp.h);
      d.dx = static_cast<int>(comp.dx);
      d.dy = static_cast<int>(comp.dy);
      d.precision = static_cast<int>(comp.prec);
      d.isSigned = comp.sgnd != 0;
      // Points into OpenJPEG's buffer without a copy, hence the handover below.
      d.data = comp.data;
      out->components.push_back(d);
    }
    out->Adopt(h.image);
    // The image now belongs to out; without this line CodecHandles would destroy it on return.
    h.image = nullptr;
  }
  return K_OK;
}

}  // namespace Jp2
}  // namespace Kestrel
