// load_image: pictures decoded by their content, never by their name.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <lodepng.h>
#include <stb/stb_image.h>
#include <limits>
#include <new>

#include "platform/core.h"
#include "platform/paths.h"
#include "platform/screen.h"
#include "platform/screen_internal.h"

namespace kx {
namespace {

struct Decoded {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
};

// RGBA bytes to 0xAARRGGBB.
void from_rgba(const unsigned char* rgba, Decoded& out) {
  const size_t n = static_cast<size_t>(out.w) * out.h;
  out.px.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = rgba + 4 * i;
    out.px[i] = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
}

bool decode_png(const std::vector<uint8_t>& bytes, Decoded& out) {
  unsigned w = 0, h = 0;
  {
    LodePNGState state;
    lodepng_state_init(&state);
    const unsigned err = lodepng_inspect(&w, &h, &state, bytes.data(), bytes.size());
    lodepng_state_cleanup(&state);
    if (err || !detail::image_size_allowed(w, h)) return false;
  }
  unsigned char* rgba = nullptr;
  if (lodepng_decode32(&rgba, &w, &h, bytes.data(), bytes.size()) != 0 || !rgba) {
    std::free(rgba);
    return false;
  }
  out.w = static_cast<int>(w);
  out.h = static_cast<int>(h);
  bool ok = true;
  try {
    from_rgba(rgba, out);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  std::free(rgba);
  return ok;
}

// libjpeg reports fatal errors through error_exit, which must not return: jump back out.
struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf back;
  int warnings;
};

[[noreturn]] void jpeg_fatal(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->back, 1);
}

void jpeg_message(j_common_ptr cinfo, int level) {
  if (level < 0) ++reinterpret_cast<JpegErrors*>(cinfo->err)->warnings;  // corrupt data
}

void jpeg_quiet(j_common_ptr) {}

// Only C objects live between setjmp and the last possible longjmp; the pixels go into
// the caller's `out`, sized before decoding starts.
bool decode_jpeg(const std::vector<uint8_t>& bytes, Decoded& out) {
  if (bytes.size() > std::numeric_limits<unsigned long>::max()) return false;
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = jpeg_fatal;
  errors.mgr.emit_message = jpeg_message;
  errors.mgr.output_message = jpeg_quiet;
  errors.warnings = 0;
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      !detail::image_size_allowed(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_RGB;
  const int w = static_cast<int>(cinfo.image_width);
  const int h = static_cast<int>(cinfo.image_height);
  bool allocated = true;
  try {
    out.px.assign(static_cast<size_t>(w) * h, 0);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  out.w = w;
  out.h = h;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 3 || static_cast<int>(cinfo.output_width) != w ||
      static_cast<int>(cinfo.output_height) != h) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(w) * 3, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;
    uint32_t* dst = out.px.data() + static_cast<size_t>(y) * w;
    const JSAMPLE* p = row[0];
    for (int x = 0; x < w; ++x, p += 3)
      dst[x] = 0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  const bool complete = cinfo.output_scanline == cinfo.output_height;
  if (complete) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // A picture cut short or damaged decodes with warnings; the general decoder gets a try.
  return complete && errors.warnings == 0;
}

// Grey, grey and alpha, or RGB bytes to 0xAARRGGBB, as stb_image's own widening does.
void from_channels(const unsigned char* p, int channels, Decoded& out) {
  if (channels == 4) return from_rgba(p, out);
  const size_t n = static_cast<size_t>(out.w) * out.h;
  out.px.resize(n);
  for (size_t i = 0; i < n; ++i, p += channels) {
    const uint32_t r = p[0];
    const uint32_t g = channels == 3 ? p[1] : r;
    const uint32_t b = channels == 3 ? p[2] : r;
    const uint32_t a = channels == 2 ? p[1] : 255;
    out.px[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

bool decode_general(const std::vector<uint8_t>& bytes, Decoded& out) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &comp) || !detail::image_size_allowed(w, h))
    return false;
  // Asked for four channels, this stb_image widens a 16-bit PNM with its 8-bit converter
  // and then reads past the end of the result: 16-bit pictures come in their own channels.
  const bool wide = stbi_is_16_bit_from_memory(bytes.data(), len);
  unsigned char* data = stbi_load_from_memory(bytes.data(), len, &w, &h, &comp, wide ? 0 : 4);
  if (!data) return false;
  const int channels = wide ? comp : 4;
  bool ok = detail::image_size_allowed(w, h) && channels >= 1 && channels <= 4;
  if (ok) {
    out.w = w;
    out.h = h;
    try {
      from_channels(data, channels, out);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  stbi_image_free(data);
  return ok;
}

bool is_png(const std::vector<uint8_t>& b) {
  static const uint8_t sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

// "BM" followed by the file's own length, little-endian.
bool is_bmp(const std::vector<uint8_t>& b) {
  if (b.size() < 6 || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t len = uint32_t{b[2]} | (uint32_t{b[3]} << 8) | (uint32_t{b[4]} << 16) | (uint32_t{b[5]} << 24);
  return len == b.size();
}

bool is_jpeg(const std::vector<uint8_t>& b) { return b.size() >= 2 && b[0] == 255 && b[1] == 216; }

bool decode(const std::vector<uint8_t>& bytes, Decoded& out) {
  // BMP has no reader of its own here: stb_image's BMP reader is the general decoder's.
  if (is_png(bytes)) {
    if (decode_png(bytes, out)) return true;
  } else if (is_jpeg(bytes)) {
    if (decode_jpeg(bytes, out)) return true;
  } else if (is_bmp(bytes)) {
    return decode_general(bytes, out);
  }
  out = Decoded{};
  return decode_general(bytes, out);
}

}  // namespace

ImageHandle load_image(const Text& file_name) {
  if (detail::inert()) return 0;
  if (detail::drawing_page().text_page) {
    raise_runtime_error(5);
    return -1;
  }
  if (file_name.empty()) return -1;
  std::vector<uint8_t> bytes;
  Decoded pic;
  try {
    if (!detail::read_whole_file(file_name, bytes)) return -1;
    if (!decode(bytes, pic)) return -1;
    auto im = std::make_shared<detail::Image>(0, 0, false);
    im->w = pic.w;
    im->h = pic.h;
    im->px = std::move(pic.px);
    return detail::add_image(std::move(im));
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace kx
