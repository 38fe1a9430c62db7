// The fuzz targets' entry functions. Each takes the bytes of one input, runs them through
// the layer's real operations on a headless program, and returns an empty text when
// every rule held, or what went wrong. The libFuzzer programs (fuzz_main.cpp) abort on a
// non-empty answer; the replay test in tests/unit runs the same functions under gcc.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "platform/backends/headless/headless.h"
#include "platform/core.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/screen_internal.h"
#include "platform/sound.h"
#include "platform/sound_decode.h"

namespace kx::fuzz {

namespace detail {

// Each input is written into a memory file of its own name, made once per process, and
// opened by the layer through "/proc/self/fd/N" as any other path: nothing touches the disk,
// and nothing is left behind however a run ends (a time-out or running out of memory ends
// it without atexit handlers).
inline std::string write_input(const char* name, std::string_view bytes) {
  static std::map<std::string, int> files;
  auto [it, made] = files.try_emplace(name, -1);
  if (made) it->second = ::memfd_create(name, MFD_CLOEXEC);
  const int fd = it->second;
  if (fd < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  if (::ftruncate(fd, 0) != 0) {
    std::perror(name);
    std::abort();
  }
  for (off_t at = 0; at < static_cast<off_t>(bytes.size());) {
    const ssize_t w = ::pwrite(fd, bytes.data() + at, bytes.size() - static_cast<size_t>(at), at);
    if (w <= 0) {
      std::perror(name);
      std::abort();
    }
    at += w;
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// One headless program per process with a 40 by 30 screen, made at the first input and
// made again when something else installed a backend meanwhile. A fresh program for every
// input would spend most of the time filling the text page that every program starts on.
inline HeadlessBackend& program() {
  static HeadlessBackend* b = nullptr;
  if (!b) {
    b = new HeadlessBackend;
    // The clock of a long fuzzing session runs on from input to input: no bound for it.
    b->virtual_limit_ms = std::numeric_limits<double>::infinity();
    b->idle_key_wait_limit_ms = std::numeric_limits<double>::infinity();
  }
  if (!has_backend() || &backend() != b) {
    install_backend(*b);
    set_screen(new_image(40, 30, 32));
  }
  clear_pending_error();
  return *b;
}

// Reads the file `path` (whose bytes are `file`) field by field, text first or number
// first, until file_at_end; every rule of the readers that can be seen from outside.
inline std::string read_all_fields(const std::string& path, std::string_view file, bool text_first) {
  std::string problem;
  program();
  close_file();
  [&] {
    open_file(path, kFileInput, 1);
    if (pending_error() != 0) {
      problem = "opening the input raised error " + std::to_string(pending_error());
      return;
    }
    // Nothing at or after the first byte 26 is ever read.
    const std::string_view readable = file.substr(0, file.find('\x1A'));
    size_t cursor = 0;  // text fields are slices of the file, in order
    // Every read that is not at the end moves on by at least one byte.
    const size_t max_reads = file.size() + 2;
    size_t reads = 0;
    bool text = text_first;
    auto at = [&] { return " (read " + std::to_string(reads) + ")"; };
    while (file_at_end(1) == kFalse) {
      if (++reads > max_reads) {
        problem = "a read did not move on: more reads than bytes";
        return;
      }
      int e;
      if (text) {
        const Text t = file_input_string(1);
        e = pending_error();
        if (e != 0 && e != 62) problem = "a text read raised error " + std::to_string(e) + at();
        if (e == 62 && !t.empty()) problem = "a text read past the end gave bytes" + at();
        const size_t found = readable.find(t, cursor);
        if (!t.empty() && found == std::string::npos)
          problem = "a text field is no slice of the file after the previous one" + at();
        else if (!t.empty())
          cursor = found + t.size();
      } else {
        const float v = file_input_number(1);
        e = pending_error();
        if (e != 0 && e != 62 && e != 6) problem = "a number read raised error " + std::to_string(e) + at();
        if (e != 0 && v != 0) problem = "a failed number read gave a value" + at();
        if (!std::isfinite(v)) problem = "a number read gave a value beyond the float range" + at();
      }
      clear_pending_error();
      if (e == 62 && file_at_end(1) != kTrue) problem = "a read met the end but the file is not at its end" + at();
      if (!problem.empty()) return;
      text = !text;
    }
    // At the end, both readers give error 62 and nothing, and the file stays at its end.
    const Text t = file_input_string(1);
    if (pending_error() != 62 || !t.empty()) problem = "a text read at the end did not give 62 and nothing";
    clear_pending_error();
    const float v = file_input_number(1);
    if (pending_error() != 62 || v != 0) problem = "a number read at the end did not give 62 and 0";
    clear_pending_error();
    if (file_at_end(1) != kTrue) problem = "the file left its end";
  }();
  close_file();
  clear_pending_error();
  return problem;
}

}  // namespace detail

// The sequential readers, file_input_string and file_input_number: the bytes become a
// file, read alternately as text and numbers until the end; then once more with a
// number first; then once more placed across the reader's 64 KiB buffer boundary, behind
// one quoted field that fills the buffer up to the middle of the input.
inline std::string sequential_readers(const uint8_t* data, size_t size) {
  const std::string_view bytes = detail::as_text(data, size);
  const std::string path = detail::write_input("in", bytes);
  for (bool text_first : {true, false}) {
    std::string p = detail::read_all_fields(path, bytes, text_first);
    if (!p.empty()) return p + (text_first ? ", text first" : ", number first");
  }
  constexpr size_t kBuffer = 64 * 1024;
  if (size / 2 + 3 < kBuffer) {
    // Made in one piece: under the address sanitizer every large block costs fresh pages.
    std::string moved;
    moved.reserve(kBuffer + size);
    moved += '"';
    moved.append(kBuffer - size / 2 - 3, 'x');
    moved += "\",";
    moved += bytes;
    std::string p = detail::read_all_fields(detail::write_input("in", moved), moved, true);
    if (!p.empty()) return p + ", across the buffer boundary";
  }
  return {};
}

// load_image: the bytes become a picture file. A load gives -1 or a whole picture, and
// never an error; the picture draws, copies and frees like any other.
inline std::string load_image(const uint8_t* data, size_t size) {
  const std::string path = detail::write_input("in.image", detail::as_text(data, size));
  std::string problem;
  detail::program();
  kx::free_images_except_screen();
  [&] {
    const ImageHandle h = kx::load_image(path);
    if (pending_error() != 0) {
      problem = "load_image raised error " + std::to_string(pending_error());
      return;
    }
    if (h == -1) return;
    if (h > -2) {
      problem = "load_image gave handle " + std::to_string(h);
      return;
    }
    const int32_t w = image_width(h), hh = image_height(h);
    const kx::detail::Image* im = kx::detail::image_by_handle(h);
    if (w < 1 || hh < 1 || !im || im->text_page ||
        im->px.size() != static_cast<size_t>(w) * static_cast<size_t>(hh)) {
      problem = "a loaded picture of " + std::to_string(w) + "x" + std::to_string(hh) +
                " does not hold as many pixels";
      return;
    }
    // Stretched over the page, and at its own size with its last pixel in the corner.
    put_image(0, 0, 39, 29, h);
    put_image(40.0 - w, 30.0 - hh, 39, 29, h);
    const ImageHandle c = copy_image(h);
    if (c > -2 || image_width(c) != w || image_height(c) != hh) problem = "a loaded picture does not copy";
    free_image(c);
    free_image(h);
    if (problem.empty() && pending_error() != 0)
      problem = "drawing a loaded picture raised error " + std::to_string(pending_error());
  }();
  kx::free_images_except_screen();
  clear_pending_error();
  return problem;
}

// load_sound on the headless backend: the bytes become a sound file. A load gives 0 or a
// sound of whole frames at 44100 Hz in one or two channels, and never an error; the
// sound plays, stops and closes, and its voice is released.
inline std::string load_sound(const uint8_t* data, size_t size) {
  const std::string path = detail::write_input("in.sound", detail::as_text(data, size));
  std::string problem;
  HeadlessBackend& b = detail::program();
  const size_t voices = b.sound_model.voice_count();
  [&] {
    const SoundHandle s = kx::load_sound(path);
    if (pending_error() != 0) {
      problem = "load_sound raised error " + std::to_string(pending_error());
      return;
    }
    if (s < 0) {
      problem = "load_sound gave handle " + std::to_string(s);
      return;
    }
    if (s == 0) {
      if (b.sound_model.voice_count() != voices) problem = "a failed load left a voice";
      return;
    }
    const SoundDevice::Voice v = kx::detail::sound_voice(s);
    if (v == 0 || !b.sound_model.holds(v)) {
      problem = "a loaded sound has no voice";
      return;
    }
    const int ch = b.sound_model.channels(v);
    const size_t n = b.sound_model.samples(v).size();
    if ((ch != 1 && ch != 2) || n == 0 || n % static_cast<size_t>(ch) != 0) {
      problem = "a loaded sound has " + std::to_string(n) + " samples in " + std::to_string(ch) + " channels";
      return;
    }
    const double length = sound_length(s);
    if (length != static_cast<double>(n / static_cast<size_t>(ch)) / kSoundRate)
      problem = "the length of a loaded sound is not its frames at 44100 Hz";
    play_sound(s);
    b.now_ms += 5;
    stop_sound(s);
    close_sound(s);
    if (b.sound_model.holds(v)) problem = "a closed, stopped sound kept its voice";
    if (problem.empty() && pending_error() != 0)
      problem = "playing a loaded sound raised error " + std::to_string(pending_error());
  }();
  clear_pending_error();
  return problem;
}

}  // namespace kx::fuzz
