#include "engine/device/capture_encoding.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>

#include "engine/core/failures.h"
#include "engine/storage/file_store.h"

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace engine {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg's errors end the encode through longjmp (nothing with a destructor lives in between).
[[noreturn]] void onError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// libjpeg writes into `out`, which doubles when full and is cut to the bytes written at the end.
struct VectorDestination {
  jpeg_destination_mgr base;
  std::vector<std::uint8_t>* out;
};

void startOutput(j_compress_ptr info) {
  auto* d = reinterpret_cast<VectorDestination*>(info->dest);
  d->base.next_output_byte = d->out->data();
  d->base.free_in_buffer = d->out->size();
}

boolean growOutput(j_compress_ptr info) {
  auto* d = reinterpret_cast<VectorDestination*>(info->dest);
  const std::size_t used = d->out->size();  // called only when all of it is written
  bool grown = true;
  try {
    d->out->resize(used * 2);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) ERREXIT(info, JERR_OUT_OF_MEMORY);  // outside the handler: it longjmps
  d->base.next_output_byte = d->out->data() + used;
  d->base.free_in_buffer = d->out->size() - used;
  return TRUE;
}

void endOutput(j_compress_ptr info) {
  auto* d = reinterpret_cast<VectorDestination*>(info->dest);
  d->out->resize(d->out->size() - d->base.free_in_buffer);
}

// Room for a photo-like frame at quality 90 (about 2.7 bits a pixel): one allocation, no growth.
std::size_t expectedSize(const Texture& picture) {
  return static_cast<std::size_t>(picture.width()) * picture.height() / 3 + 4096;
}

// The encode itself; false with libjpeg's message in `errors` when it failed. Kept apart from
// the function that owns `out`, so nothing of that function is live across the longjmp.
bool encodeInto(const Texture& picture, int quality, std::vector<std::uint8_t>& out,
                ErrorManager& errors) {
  jpeg_compress_struct info{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  VectorDestination destination{};
  destination.base.init_destination = startOutput;
  destination.base.empty_output_buffer = growOutput;
  destination.base.term_destination = endOutput;
  destination.out = &out;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  info.dest = &destination.base;
  info.image_width = static_cast<JDIMENSION>(picture.width());
  info.image_height = static_cast<JDIMENSION>(picture.height());
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(picture.width()) * 4;
  const std::uint8_t* pixels = picture.pixels().data();
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPROW>(pixels + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encodeCaptureJpeg(const Texture& picture, int quality) {
  std::vector<std::uint8_t> out(expectedSize(picture));
  ErrorManager errors{};
  if (!encodeInto(picture, quality, out, errors))
    throw IoError(std::string("JPEG encoding failed: ") + errors.message);
  return out;
}

void writeCaptureJpeg(const Texture& picture, const std::string& path, int quality) {
  FileStore::replaceAllBytesUnflushed(path, encodeCaptureJpeg(picture, quality));
}

}  // namespace engine
