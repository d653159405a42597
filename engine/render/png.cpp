/*
 * Saves an Image as an RGBA PNG and loads one back. Writing feeds rows to libpng's low-level
 * interface, whose errors jump back to a setjmp point, while reading uses the simplified png_image
 * interface, which returns its errors. The caller's picture is replaced only once decoding has
 * succeeded.
 */
#include "engine/render/png.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "engine/core/log.h"

namespace mt {
namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

bool WritePng(const std::string& path, const Image& image) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    Log::Error("Screenshot couldn't be written: cannot open '" + path + "'");
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    // Either pointer may still be null here; libpng accepts that.
    png_destroy_write_struct(&png, &info);
    Log::Error("Screenshot couldn't be written: out of memory");
    return false;
  }
  // A libpng error in the calls below lands here, so this must precede them. The file was opened
  // before it and is closed on return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    Log::Error("Screenshot couldn't be written to '" + path + "'");
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, image.Width(), image.Height(), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.Height(); ++y) png_write_row(png, const_cast<png_bytep>(image.Pixel(0, y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool ReadPng(const std::string& path, Image& out) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) {
    Log::Error("PNG couldn't be read: '" + path + "'");
    return false;
  }
  // Set between begin and finish, so libpng converts other colour types to the four bytes a pixel
  // that Image stores.
  img.format = PNG_FORMAT_RGBA;
  Image result(static_cast<int>(img.width), static_cast<int>(img.height));
  if (!png_image_finish_read(&img, nullptr, result.Pixels().data(), 0, nullptr)) {
    png_image_free(&img);
    Log::Error("PNG couldn't be decoded: '" + path + "'");
    return false;
  }
  out = std::move(result);
  return true;
}

}  // namespace mt
