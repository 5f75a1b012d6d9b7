#include "JpegLibjpeg.h"

#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>
#include <jerror.h>

#include "KFormatFamily.h"

namespace Kestrel {
namespace Jpeg {

// libjpeg reports fatal errors by calling error_exit, which must not return: it jumps
// back to the setjmp of the call in progress. Everything the jump must find lives in
// the context records below (never in locals of the function that calls setjmp), and
// no frame between libjpeg and the jump owns a C++ object.

namespace {

constexpr size_t kBufferSize = 4096;

struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Nothing reaches stderr; failures surface as results.
void OutputMessage(j_common_ptr) {}

void InstallErrorManager(JpegErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.output_message = OutputMessage;
}

// ---- Source manager -------------------------------------------------------------------

struct JpegStreamSource {
  jpeg_source_mgr pub;
  HKStream Stream;
  JOCTET* Buffer;
  boolean StartOfFile;
  const uint8_t* Prefix;  // bytes read before libjpeg took over, served first
  size_t PrefixLength;
  bool Truncated;         // the data ended before the image did
  KResult ReadFailure;    // a failed stream read, passed on after the decode
};

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<JpegStreamSource*>(cinfo->src)->StartOfFile = TRUE;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  JpegStreamSource* src = reinterpret_cast<JpegStreamSource*>(cinfo->src);
  if (src->PrefixLength) {
    src->pub.next_input_byte = src->Prefix;
    src->pub.bytes_in_buffer = src->PrefixLength;
    src->PrefixLength = 0;
    src->StartOfFile = FALSE;
    return TRUE;
  }
  uint32_t count = 0;
  KResult r = KStreamRead(src->Stream, src->Buffer, (uint32_t)kBufferSize, &count);
  if (r < 0) {
    if (src->ReadFailure >= 0) src->ReadFailure = r;
    count = 0;
  }
  if (count == 0) {
    if (src->StartOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // An EOI lets libjpeg finish; the load still fails because the flag is set.
    src->Truncated = true;
    src->Buffer[0] = 0xFF;
    src->Buffer[1] = JPEG_EOI;
    count = 2;
  }
  src->pub.next_input_byte = src->Buffer;
  src->pub.bytes_in_buffer = count;
  src->StartOfFile = FALSE;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (count > (long)src->bytes_in_buffer) {
    count -= (long)src->bytes_in_buffer;
    (void)(*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= (size_t)count;
}

void TermSource(j_decompress_ptr) {}

void JpegStreamSourceAttach(j_decompress_ptr cinfo, HKStream hStream, const uint8_t* prefix, size_t length) {
  if (!cinfo->src) {
    cinfo->src = static_cast<jpeg_source_mgr*>(
        (*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT, sizeof(JpegStreamSource)));
    reinterpret_cast<JpegStreamSource*>(cinfo->src)->Buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT, kBufferSize));
  }
  JpegStreamSource* src = reinterpret_cast<JpegStreamSource*>(cinfo->src);
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  src->Stream = hStream;
  src->Prefix = prefix;
  src->PrefixLength = length;
  src->Truncated = false;
  src->ReadFailure = K_OK;
}

// ---- Destination manager ----------------------------------------------------------------

struct JpegStreamDestination {
  jpeg_destination_mgr pub;
  HKStream Stream;
  JOCTET* Buffer;
  KResult WriteFailure;  // the failed stream write that ended the compression
};

void InitDestination(j_compress_ptr cinfo) {
  JpegStreamDestination* dest = reinterpret_cast<JpegStreamDestination*>(cinfo->dest);
  dest->Buffer =
      static_cast<JOCTET*>((*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_IMAGE, kBufferSize));
  dest->pub.next_output_byte = dest->Buffer;
  dest->pub.free_in_buffer = kBufferSize;
}

// A stream that refuses bytes fails the whole save: a truncated file must not pass
// for a written one.
void WriteOrFail(j_compress_ptr cinfo, size_t count) {
  JpegStreamDestination* dest = reinterpret_cast<JpegStreamDestination*>(cinfo->dest);
  KResult r = KStreamWrite(dest->Stream, dest->Buffer, (uint32_t)count);
  if (r < 0) {
    dest->WriteFailure = r;
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  WriteOrFail(cinfo, kBufferSize);
  cinfo->dest->next_output_byte = reinterpret_cast<JpegStreamDestination*>(cinfo->dest)->Buffer;
  cinfo->dest->free_in_buffer = kBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  size_t count = kBufferSize - cinfo->dest->free_in_buffer;
  if (count > 0) WriteOrFail(cinfo, count);
}

void JpegStreamDestinationAttach(j_compress_ptr cinfo, HKStream hStream) {
  if (!cinfo->dest) {
    cinfo->dest = static_cast<jpeg_destination_mgr*>(
        (*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT, sizeof(JpegStreamDestination)));
  }
  JpegStreamDestination* dest = reinterpret_cast<JpegStreamDestination*>(cinfo->dest);
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
  dest->Stream = hStream;
  dest->Buffer = nullptr;
  dest->WriteFailure = K_OK;
}

// ---- Decompression ----------------------------------------------------------------------

struct DecodeContext {
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  HKStream Stream;
  const uint8_t* Prefix;
  size_t PrefixLength;
  uint64_t MaxPixels;
  JpegInfo* Info;
  KBool InfoOnly;
  HKImage Image;     // made so far; released when the decode fails
  JSAMPARRAY Rows;   // its row pointers, from libjpeg's image pool
  KResult Result;    // a failure decided by the module itself
};

JpegStreamSource* SourceOf(DecodeContext* c) { return reinterpret_cast<JpegStreamSource*>(c->cinfo.src); }

// Runs inside the jump point; returns false when the module itself refuses the file.
bool DecodeSteps(DecodeContext* c) {
  j_decompress_ptr cinfo = &c->cinfo;
  jpeg_create_decompress(cinfo);
  JpegStreamSourceAttach(cinfo, c->Stream, c->Prefix, c->PrefixLength);
  jpeg_read_header(cinfo, TRUE);
  if (c->InfoOnly) {
    if (c->Info) {
      c->Info->Width = (int32_t)cinfo->image_width;
      c->Info->Height = (int32_t)cinfo->image_height;
    }
    return true;
  }
  float horz = 0, vert = 0;
  if (cinfo->density_unit == 1) {
    horz = cinfo->X_density;
    vert = cinfo->Y_density;
  } else if (cinfo->density_unit == 2) {
    horz = cinfo->X_density * 2.54f;
    vert = cinfo->Y_density * 2.54f;
  }
  KPixelFormat format;
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      format = kpfGrayscale;
      break;
    case JCS_RGB:
    case JCS_YCbCr:
      format = kpfRgb;
      cinfo->out_color_space = JCS_RGB;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      c->Result = Kestrel::Formats::Fail(K_E_NOT_SUPPORTED);
      return false;
    default:
      // Components of no known colour space cannot become a gray or RGB image.
      c->Result = Kestrel::Formats::Fail(cinfo->jpeg_color_space > JCS_YCCK ? K_E_NOT_IMPLEMENTED : K_E_NOT_SUPPORTED);
      return false;
  }
  if (c->MaxPixels && (uint64_t)cinfo->image_width * cinfo->image_height > c->MaxPixels) {
    c->Result = Kestrel::Formats::Fail(K_E_END_OF_STREAM);
    return false;
  }
  jpeg_start_decompress(cinfo);
  HKImage hImage = nullptr;
  KResult r = KImageCreate(format, cinfo->output_width, cinfo->output_height, 0, horz, vert, &hImage);
  if (r < 0) {
    c->Result = r;
    return false;
  }
  c->Image = hImage;
  // Every row pointer at once: libjpeg then decodes whole row groups straight into the
  // image instead of copying single rows out of its own buffer.
  const KImage* image = (const KImage*)hImage;
  c->Rows = static_cast<JSAMPARRAY>((*cinfo->mem->alloc_small)(
      (j_common_ptr)cinfo, JPOOL_IMAGE, sizeof(JSAMPROW) * (size_t)cinfo->output_height));
  for (JDIMENSION y = 0; y < cinfo->output_height; ++y)
    c->Rows[y] = (JSAMPROW)image->Planes[0] + (size_t)y * image->Stride;
  while (cinfo->output_scanline < cinfo->output_height)
    jpeg_read_scanlines(cinfo, c->Rows + cinfo->output_scanline, cinfo->output_height - cinfo->output_scanline);
  jpeg_finish_decompress(cinfo);
  if (c->Info) {
    c->Info->Width = (int32_t)cinfo->output_width;
    c->Info->Height = (int32_t)cinfo->output_height;
  }
  return true;
}

// The function that holds the jump point keeps its state in *c only.
bool DecodeJumpPoint(DecodeContext* c) {
  if (setjmp(c->err.jump)) return false;
  return DecodeSteps(c);
}

// ---- Compression ------------------------------------------------------------------------

struct EncodeContext {
  jpeg_compress_struct cinfo;
  JpegErrorManager err;
  HKStream Stream;
  const KImage* Image;  // gray or RGB, converted
  int Components;
  J_COLOR_SPACE ColorSpace;
  float Horz, Vert;
  int Quality;
};

uint16_t DensityField(float dpi) {
  // Truncated towards zero and kept to the field's 16 bits; huge values cannot overflow
  // the conversion.
  double d = dpi < 4e9f ? (double)dpi : 4e9;
  return (uint16_t)(uint64_t)d;
}

void EncodeSteps(EncodeContext* c) {
  j_compress_ptr cinfo = &c->cinfo;
  jpeg_create_compress(cinfo);
  JpegStreamDestinationAttach(cinfo, c->Stream);
  cinfo->image_width = c->Image->Width;
  cinfo->image_height = c->Image->Height;
  cinfo->input_components = c->Components;
  cinfo->in_color_space = c->ColorSpace;
  jpeg_set_defaults(cinfo);
  if (c->Horz > 0 && c->Vert > 0) {  // NaN is not greater
    cinfo->density_unit = 1;
    cinfo->X_density = DensityField(c->Horz);
    cinfo->Y_density = DensityField(c->Vert);
  }
  jpeg_set_quality(cinfo, c->Quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  JSAMPARRAY rows = static_cast<JSAMPARRAY>(
      (*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_IMAGE, sizeof(JSAMPROW) * (size_t)cinfo->image_height));
  for (JDIMENSION y = 0; y < cinfo->image_height; ++y)
    rows[y] = (JSAMPROW)c->Image->Planes[0] + (size_t)y * c->Image->Stride;
  while (cinfo->next_scanline < cinfo->image_height)
    jpeg_write_scanlines(cinfo, rows + cinfo->next_scanline, cinfo->image_height - cinfo->next_scanline);
  jpeg_finish_compress(cinfo);
}

bool EncodeJumpPoint(EncodeContext* c) {
  if (setjmp(c->err.jump)) return false;
  EncodeSteps(c);
  return true;
}

}  // namespace

KResult JpegLibDecode(HKStream hStream, const uint8_t* prefix, size_t prefixLength, uint64_t maxPixels,
                      JpegInfo* pInfo, KBool bInfoOnly, HKImage* phImage) {
  DecodeContext* c = new DecodeContext();
  c->cinfo.err = &c->err.pub;
  InstallErrorManager(&c->err);
  c->Stream = hStream;
  c->Prefix = prefix;
  c->PrefixLength = prefixLength;
  c->MaxPixels = maxPixels;
  c->Info = pInfo;
  c->InfoOnly = bInfoOnly;
  c->Result = K_OK;
  bool ok = DecodeJumpPoint(c);
  KResult r = K_OK;
  JpegStreamSource* src = SourceOf(c);
  if (src && src->ReadFailure < 0) {
    r = src->ReadFailure;  // the stream's own record stays in place
  } else if (!ok) {
    r = c->Result < 0 ? c->Result : Kestrel::Formats::Fail(src && src->Truncated ? K_E_END_OF_STREAM : K_E_FAILED);
  } else if (src && src->Truncated) {
    // libjpeg finishes a cut file with grey rows; the load must not pass for complete.
    r = Kestrel::Formats::Fail(K_E_END_OF_STREAM);
  }
  jpeg_destroy_decompress(&c->cinfo);
  if (r < 0) {
    KObjectFree(c->Image);
  } else {
    *phImage = c->Image;
  }
  delete c;
  return r;
}

KResult JpegLibEncode(HKImage hImage, int32_t quality, HKStream hStream) {
  KPixelFormat format;
  K_TRY(KImageGetPixelFormat(hImage, &format));
  float horz = 0, vert = 0;
  K_TRY(KImageGetHorzResolution(hImage, &horz));
  K_TRY(KImageGetVertResolution(hImage, &vert));
  uint32_t space = KPixelFormatGetColorSpace(format);
  if (space != 1 && space != 3) return Kestrel::Formats::Fail(K_E_ARGUMENT);
  // An image already in the encoder's format, with the full sample range, is read as it
  // is (the conversion would copy it unchanged); others are converted.
  const KPixelFormat target = space == 3 ? kpfRgb : kpfGrayscale;
  const KImage* source = (const KImage*)hImage;
  KBool defaultMin = K_FALSE, defaultMax = K_FALSE;
  bool asItIs = format == target && KPixelFormatIsDefaultMinValue(source->MinValue, format, &defaultMin) >= 0 &&
                KPixelFormatIsDefaultMaxValue(source->MaxValue, format, &defaultMax) >= 0 && defaultMin && defaultMax;
  HKImage hConverted = nullptr;
  if (!asItIs) K_TRY(KImageCreateFromImage(target, 0, hImage, &hConverted));

  EncodeContext* c = new EncodeContext();
  c->cinfo.err = &c->err.pub;
  InstallErrorManager(&c->err);
  c->Stream = hStream;
  c->Image = (const KImage*)(hConverted ? hConverted : hImage);
  c->Components = space == 3 ? 3 : 1;
  c->ColorSpace = space == 3 ? JCS_RGB : JCS_GRAYSCALE;
  c->Horz = horz;
  c->Vert = vert;
  c->Quality = quality;
  bool ok = EncodeJumpPoint(c);
  KResult r = K_OK;
  if (!ok) {
    JpegStreamDestination* dest = reinterpret_cast<JpegStreamDestination*>(c->cinfo.dest);
    r = dest && dest->WriteFailure < 0 ? dest->WriteFailure : Kestrel::Formats::Fail(K_E_FAILED);
  }
  jpeg_destroy_compress(&c->cinfo);
  delete c;
  KObjectFree(hConverted);
  return r;
}

}  // namespace Jpeg
}  // namespace Kestrel
