#include "platform/sound_decode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <speex/speex_resampler.h>
// The library holds the decoder; we only want its declarations.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>
#include <mpg123.h>

namespace kx::detail {
namespace {

// The device sizes a buffer with a 32-bit int, so no sound may hold more bytes than that.
constexpr size_t kMaxSamples = INT32_MAX / sizeof(int16_t);
// No real recording lies outside these rates; a header claiming a rate beyond them would
// only make the resampler's filter or its output grow until loading takes minutes (a WAV
// of 24 KB at 1 Hz would ask for 2 GB).
constexpr long kMinSourceRate = 1000;
constexpr long kMaxSourceRate = 384000;

// What a decoder gives: interleaved 16-bit samples at the file's own rate.
struct Raw {
  std::vector<int16_t> samples;
  int channels = 0;
  long rate = 0;
};

// A decoder's own idea of how many samples are coming sizes the first allocation, so
// that the samples are not copied as they grow; a claim beyond what a file of n bytes can
// hold is not believed.
void reserve_for(Raw& raw, size_t claimed_samples, size_t n) {
  if (claimed_samples <= kMaxSamples && claimed_samples / 64 <= n) raw.samples.reserve(claimed_samples);
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The first `bytes` bytes at p as a little-endian number.
uint32_t le32_from(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
uint32_t le32(const uint8_t* p) { return le32_from(p, 4); }

// --- WAV -----------------------------------------------------------------------------
// Integer PCM of 8, 16, 24 or 32 bits and 32-bit float, mono or stereo, also behind the
// extensible header. Wider samples are rounded to the nearest 16-bit step; floats take
// 1.0 as full scale and are clipped. A data chunk cut short by the end of the file gives
// the whole frames that are there, as the other decoders do with a cut stream.
constexpr unsigned kWavPcm = 1;
constexpr unsigned kWavFloat = 3;

int16_t wav_u8(const uint8_t* p) { return static_cast<int16_t>((p[0] - 128) * 256); }
int16_t wav_s16(const uint8_t* p) { return static_cast<int16_t>(le16(p)); }
int16_t wav_s24(const uint8_t* p) {
  const int32_t v = static_cast<int32_t>(le32_from(p, 3) << 8) >> 8;
  return static_cast<int16_t>(std::min<int32_t>((v + 128) >> 8, INT16_MAX));
}
int16_t wav_s32(const uint8_t* p) {
  const int64_t v = static_cast<int32_t>(le32(p));
  return static_cast<int16_t>(std::min<int64_t>((v + 32768) >> 16, INT16_MAX));
}
int16_t wav_f32(const uint8_t* p) {
  const uint32_t bits = le32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  if (std::isnan(f)) return 0;
  return static_cast<int16_t>(std::clamp(std::nearbyint(f * 32768.0f), -32768.0f, 32767.0f));
}

// One pass over the samples with the converter of their format.
template <int16_t (*convert)(const uint8_t*)>
void convert_wav(const uint8_t* pcm, size_t count, size_t width, int16_t* out) {
  for (size_t i = 0; i < count; ++i) out[i] = convert(pcm + i * width);
}

bool decode_wav(const uint8_t* d, size_t n, Raw& raw) {
  if (n < 12 || std::memcmp(d, "RIFF", 4) != 0) return false;
  bool have_fmt = false;
  int channels = 0, bits = 0;
  unsigned tag = 0;
  uint32_t rate = 0;
  const uint8_t* pcm = nullptr;
  size_t pcm_bytes = 0;
  size_t pos = 12;
  while (n - pos >= 8) {
    const uint8_t* id = d + pos;
    const uint32_t size = le32(d + pos + 4);
    const size_t body = pos + 8;
    const size_t avail = n - body;
    if (std::memcmp(id, "fmt ", 4) == 0 && !have_fmt) {
      if (size < 16 || size > avail) return false;
      const uint8_t* f = d + body;
      tag = le16(f);
      if (tag == 0xFFFE) {  // extensible: the real format is in the sub-format's GUID
        static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        if (size < 40 || std::memcmp(f + 26, kGuidTail, sizeof kGuidTail) != 0) return false;
        tag = le16(f + 24);
      }
      channels = le16(f + 2);
      rate = le32(f + 4);
      bits = le16(f + 14);
      const bool pcm_bits = tag == kWavPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      const bool float_bits = tag == kWavFloat && bits == 32;
      if (!(pcm_bits || float_bits) || (channels != 1 && channels != 2) || rate == 0) return false;
      have_fmt = true;
    } else if (std::memcmp(id, "data", 4) == 0 && !pcm) {
      pcm = d + body;
      pcm_bytes = std::min<size_t>(size, avail);
    }
    if (size > avail) break;  // the chunk runs past the end of the file
    pos = body + size;
    if (size & 1) {
      if (pos == n) break;
      ++pos;  // chunks are padded to an even length
    }
  }
  if (!have_fmt || !pcm) return false;
  const size_t bytes_per_sample = static_cast<size_t>(bits / 8);
  const size_t frames = pcm_bytes / (bytes_per_sample * channels);
  const size_t count = frames * channels;
  if (count == 0 || count > kMaxSamples) return false;
  raw.samples.resize(count);
  int16_t* out = raw.samples.data();
  const size_t w = bytes_per_sample;
  if (tag == kWavFloat) convert_wav<wav_f32>(pcm, count, w, out);
  else if (bits == 8) convert_wav<wav_u8>(pcm, count, w, out);
  else if (bits == 16) convert_wav<wav_s16>(pcm, count, w, out);
  else if (bits == 24) convert_wav<wav_s24>(pcm, count, w, out);
  else convert_wav<wav_s32>(pcm, count, w, out);
  raw.channels = channels;
  raw.rate = static_cast<long>(rate);
  return true;
}

// --- Ogg Vorbis ----------------------------------------------------------------------
// stb_vorbis trusts the counts and lengths of the comment header: one that runs past its
// packet makes it read through a null list or free pointers it never set. The comment
// header (the second packet) must hold what it claims before stb_vorbis sees the file.
bool ogg_comment_header_fits(const uint8_t* d, size_t n) {
  std::vector<uint8_t> packet;
  int packets = 0;
  size_t pos = 0;
  while (n - pos >= 27 && std::memcmp(d + pos, "OggS", 4) == 0) {
    const size_t segments = d[pos + 26];
    size_t body = pos + 27 + segments;
    if (body > n) return false;
    for (size_t i = 0; i < segments; ++i) {
      const size_t len = d[pos + 27 + i];
      if (len > n - body) return false;
      if (packets == 1) packet.insert(packet.end(), d + body, d + body + len);
      body += len;
      if (len < 255 && ++packets == 2) {
        const uint8_t* p = packet.data();
        uint64_t left = packet.size();
        auto take = [&](uint64_t k) {
          if (k > left) return false;
          p += k;
          left -= k;
          return true;
        };
        auto le32 = [&](uint32_t& v) {
          if (left < 4) return false;
          v = p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
          return take(4);
        };
        uint32_t length = 0, count = 0;
        if (left < 7 || p[0] != 3 || std::memcmp(p + 1, "vorbis", 6) != 0) return false;
        take(7);
        if (!le32(length) || !take(length) || !le32(count) || count > left / 4) return false;
        for (uint32_t c = 0; c < count; ++c)
          if (!le32(length) || !take(length)) return false;
        return true;
      }
    }
    pos = body;
  }
  return false;
}

// stb_vorbis leaks what it has set up when a damaged header stops it, so it gets all its
// memory from one buffer of ours; a setup that does not fit is tried again in a bigger one.
constexpr int kVorbisFirstBuffer = 256 * 1024;
constexpr int kVorbisLargestBuffer = 64 * 1024 * 1024;

stb_vorbis* open_vorbis(const uint8_t* d, size_t n, std::vector<char>& memory) {
  for (int size = kVorbisFirstBuffer; size <= kVorbisLargestBuffer; size *= 4) {
    memory.assign(static_cast<size_t>(size), 0);
    const stb_vorbis_alloc alloc{memory.data(), size};
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(d, static_cast<int>(n), &error, &alloc);
    if (v || error != VORBIS_outofmem) return v;
  }
  return nullptr;
}

bool decode_ogg(const uint8_t* d, size_t n, Raw& raw) {
  if (n > static_cast<size_t>(INT_MAX) || !ogg_comment_header_fits(d, n)) return false;
  std::vector<char> memory;
  stb_vorbis* v = open_vorbis(d, n, memory);
  if (!v) return false;
  const stb_vorbis_info info = stb_vorbis_get_info(v);
  const int ch = info.channels;
  bool ok = (ch == 1 || ch == 2) && info.sample_rate > 0;
  if (ok) {
    reserve_for(raw, static_cast<size_t>(stb_vorbis_stream_length_in_samples(v)) * ch, n);
    short buf[4096 * 2];
    for (;;) {
      const int got = stb_vorbis_get_samples_short_interleaved(v, ch, buf, 4096 * ch);
      if (got <= 0) break;
      const size_t count = static_cast<size_t>(got) * ch;
      if (raw.samples.size() + count > kMaxSamples) {
        ok = false;
        break;
      }
      raw.samples.insert(raw.samples.end(), buf, buf + count);
    }
  }
  stb_vorbis_close(v);
  if (!ok || raw.samples.empty()) return false;
  raw.channels = ch;
  raw.rate = static_cast<long>(info.sample_rate);
  return true;
}

// --- MP3 -----------------------------------------------------------------------------
// libmpg123 hunts for sync bytes anywhere, so nearly any file "decodes" somewhere. A file
// is taken as MP3 only where a stream starts at its first byte, or right after ID3v2 tags
// and the zeros that taggers often leave behind them: frame after frame, each header of
// the first one's version, layer and sample rate and found exactly where the frame before
// it ends, until the end of the file or kMp3FramesChecked frames. A file that ends inside
// a frame ends the check there, so a stream of one or two frames, or one cut short, still
// loads. Zeros cannot look like a frame header, so a run of them of any length weakens the
// check in nothing; the decoder is fed from the first frame on, since it gives up hunting
// through a long run (some 100 KB) by itself.
constexpr int kMp3FramesChecked = 4;

struct Mp3Header {
  int version = 0;  // 0: MPEG 1, 1: MPEG 2, 2: MPEG 2.5
  int layer = 0;    // 1 to 3
  long rate = 0;
  size_t length = 0;  // bytes of the frame, header included
  bool same_stream(const Mp3Header& o) const {
    return version == o.version && layer == o.layer && rate == o.rate;
  }
};

// Kilobits per second by bit-rate index 1 to 14.
constexpr uint16_t kMp3Mpeg1Rates[3][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // layer I
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // layer II
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // layer III
};
constexpr uint16_t kMp3Mpeg2Rates[2][14] = {
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // layer I
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // layers II and III
};
constexpr long kMp3SampleRates[3][3] = {
    {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// The four header bytes at p. A free-format frame (bit-rate index 0) is refused: its
// length shows only from where the next sync stands, which a flat run of bytes supplies.
bool read_mp3_header(const uint8_t* p, Mp3Header& h) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  static constexpr int kVersion[4] = {2, -1, 1, 0};  // by the two version bits
  h.version = kVersion[p[1] >> 3 & 3];
  h.layer = 4 - (p[1] >> 1 & 3);
  const int bit_rate_index = p[2] >> 4;
  const int rate_index = p[2] >> 2 & 3;
  if (h.version < 0 || h.layer == 4 || bit_rate_index == 0 || bit_rate_index == 15 || rate_index == 3)
    return false;
  const long kbps = h.version == 0 ? kMp3Mpeg1Rates[h.layer - 1][bit_rate_index - 1]
                                   : kMp3Mpeg2Rates[h.layer == 1 ? 0 : 1][bit_rate_index - 1];
  h.rate = kMp3SampleRates[h.version][rate_index];
  const long padding = p[2] >> 1 & 1;
  const long bits_per_second = kbps * 1000;
  if (h.layer == 1)
    h.length = static_cast<size_t>((12 * bits_per_second / h.rate + padding) * 4);
  else if (h.layer == 3 && h.version != 0)  // half the samples of an MPEG 1 frame
    h.length = static_cast<size_t>(72 * bits_per_second / h.rate + padding);
  else
    h.length = static_cast<size_t>(144 * bits_per_second / h.rate + padding);
  return true;
}

// Where the audio begins: after the ID3v2 tags at the file's start. A tag's size is held
// in 7 bits a byte and leaves out its 10-byte header and its footer.
size_t after_id3v2_tags(const uint8_t* d, size_t n) {
  size_t pos = 0;
  while (n - pos >= 10 && std::memcmp(d + pos, "ID3", 3) == 0) {
    const uint8_t* t = d + pos;
    if (t[3] == 0xFF || t[4] == 0xFF || ((t[6] | t[7] | t[8] | t[9]) & 0x80)) break;
    const size_t size = size_t{t[6]} << 21 | size_t{t[7]} << 14 | size_t{t[8]} << 7 | t[9];
    const size_t footer = (t[5] & 0x10) ? 10 : 0;
    if (size + footer > n - pos - 10) return n;
    pos += 10 + size + footer;
  }
  return pos;
}

// Whether the file is an MP3 stream as above; `start` is where its first frame stands.
bool find_mp3_stream(const uint8_t* d, size_t n, size_t& start) {
  if (n >= 128 && std::memcmp(d + n - 128, "TAG", 3) == 0) n -= 128;  // ID3v1 tag at the end
  size_t pos = after_id3v2_tags(d, n);
  while (pos < n && d[pos] == 0) ++pos;
  start = pos;
  Mp3Header first;
  if (n - pos < 4 || !read_mp3_header(d + pos, first)) return false;
  size_t length = first.length;
  for (int frames = 1; frames < kMp3FramesChecked; ++frames) {
    if (length >= n - pos || n - pos - length < 4) return true;  // the file ends in this frame
    pos += length;
    Mp3Header next;
    if (!read_mp3_header(d + pos, next) || !next.same_stream(first)) return false;
    length = next.length;
  }
  return true;
}

// A decoder that gives 16-bit samples at the stream's own rate and keeps quiet. The
// stream has passed find_mp3_stream, so the decoder need not wait for a second frame to
// trust the first: a file of a single frame decodes too.
mpg123_handle* new_mp3_decoder() {
  static std::once_flag init_once;
  std::call_once(init_once, [] { mpg123_init(); });
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return nullptr;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_READAHEAD, 0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (size_t i = 0; i < rate_count; ++i)
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  return mh;
}

// The file's bytes as a seekable stream, which the length scan needs.
struct MemoryStream {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

mpg123_ssize_t stream_read(void* handle, void* buf, size_t count) {
  auto* s = static_cast<MemoryStream*>(handle);
  const size_t k = std::min(count, s->size - s->pos);
  std::memcpy(buf, s->data + s->pos, k);
  s->pos += k;
  return static_cast<mpg123_ssize_t>(k);
}

off_t stream_seek(void* handle, off_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(handle);
  off_t base;
  if (whence == SEEK_SET)
    base = 0;
  else if (whence == SEEK_CUR)
    base = static_cast<off_t>(s->pos);
  else if (whence == SEEK_END)
    base = static_cast<off_t>(s->size);
  else
    return -1;
  if (offset < -base || offset > static_cast<off_t>(s->size) - base) return -1;
  s->pos = static_cast<size_t>(base + offset);
  return static_cast<off_t>(s->pos);
}

// Frames per channel, counted by a scan of every frame header; -1 when there is no count.
// The scan runs on a decoder of its own: on the one that decodes, a count that disagrees
// with the encoder's info tag (a cut file) would switch off the trimming of the encoder's
// delay and padding.
off_t mp3_length(const uint8_t* d, size_t n) {
  mpg123_handle* mh = new_mp3_decoder();
  if (!mh) return -1;
  MemoryStream stream{d, n, 0};
  off_t length = -1;
  if (mpg123_replace_reader_handle(mh, stream_read, stream_seek, nullptr) == MPG123_OK &&
      mpg123_open_handle(mh, &stream) == MPG123_OK && mpg123_scan(mh) == MPG123_OK)
    length = mpg123_length(mh);
  mpg123_delete(mh);
  return length;
}

// Fed from memory a piece at a time from the first frame on; the file must give at least
// one decoded frame.
bool decode_mp3(const uint8_t* file, size_t file_size, Raw& raw) {
  size_t start = 0;
  if (!find_mp3_stream(file, file_size, start)) return false;
  const uint8_t* d = file + start;
  const size_t n = file_size - start;
  mpg123_handle* mh = new_mp3_decoder();
  if (!mh) return false;
  bool ok = mpg123_open_feed(mh) == MPG123_OK;
  long rate = 0;
  int channels = 0;
  size_t fed = 0;
  constexpr size_t kFeed = 64 * 1024;
  int16_t buf[8192];
  while (ok) {
    size_t done = 0;
    const int r = mpg123_read(mh, reinterpret_cast<unsigned char*>(buf), sizeof buf, &done);
    if (done > 0 && channels > 0) {
      const size_t count = done / sizeof(int16_t);
      if (raw.samples.size() + count > kMaxSamples) {
        ok = false;
        break;
      }
      raw.samples.insert(raw.samples.end(), buf, buf + count);
    }
    if (r == MPG123_NEW_FORMAT) {
      long fr = 0;
      int fc = 0, enc = 0;
      mpg123_getformat(mh, &fr, &fc, &enc);
      if (channels == 0) {
        rate = fr;
        channels = fc;
        const off_t length = mp3_length(d, n);
        if (length > 0) reserve_for(raw, static_cast<size_t>(length) * static_cast<size_t>(fc), n);
      } else if (fr != rate || fc != channels) {
        break;  // a stream that changes its format midway: keep what came before
      }
    } else if (r == MPG123_NEED_MORE) {
      if (fed >= n) break;
      const size_t piece = std::min(kFeed, n - fed);
      if (mpg123_feed(mh, d + fed, piece) != MPG123_OK) break;
      fed += piece;
    } else if (r != MPG123_OK) {
      break;  // the end, or damage after the frames that did decode
    }
  }
  mpg123_delete(mh);
  if (!ok || channels < 1 || channels > 2 || rate <= 0) return false;
  raw.samples.resize(raw.samples.size() / channels * channels);
  if (raw.samples.empty()) return false;
  raw.channels = channels;
  raw.rate = rate;
  return true;
}

// --- resampling ----------------------------------------------------------------------
bool resample(Raw& raw, std::vector<int16_t>& out) {
  const uint32_t ch = static_cast<uint32_t>(raw.channels);
  const uint64_t in_frames = raw.samples.size() / ch;
  const uint64_t rate = static_cast<uint64_t>(raw.rate);
  const uint64_t want = (in_frames * kSoundRate + rate / 2) / rate;
  if (want == 0 || want * ch > kMaxSamples) return false;
  int err = 0;
  SpeexResamplerState* st = speex_resampler_init(ch, static_cast<spx_uint32_t>(rate),
                                                 kSoundRate, 5, &err);
  if (!st) return false;
  speex_resampler_skip_zeros(st);
  out.resize(want * ch);
  // Past the end of the input, silence flushes what the filter still holds.
  const uint64_t latency = static_cast<uint64_t>(speex_resampler_get_input_latency(st));
  std::vector<int16_t> silence(static_cast<size_t>(std::min<uint64_t>(latency + 64, 1 << 16)) * ch);
  uint64_t consumed = 0, produced = 0, flushed = 0;
  constexpr uint64_t kChunk = 1 << 16;
  while (produced < want) {
    const int16_t* in;
    spx_uint32_t in_len;
    if (consumed < in_frames) {
      in = raw.samples.data() + consumed * ch;
      in_len = static_cast<spx_uint32_t>(std::min(in_frames - consumed, kChunk));
    } else {
      if (flushed > 2 * latency + 64) break;  // the filter has nothing more to give
      in = silence.data();
      in_len = static_cast<spx_uint32_t>(silence.size() / ch);
    }
    spx_uint32_t out_len = static_cast<spx_uint32_t>(std::min(want - produced, kChunk));
    speex_resampler_process_interleaved_int(st, in, &in_len, out.data() + produced * ch, &out_len);
    if (consumed < in_frames)
      consumed += in_len;
    else
      flushed += in_len;
    produced += out_len;
  }
  speex_resampler_destroy(st);
  out.resize(produced * ch);
  return produced > 0;
}

}  // namespace

bool decode_sound(const uint8_t* data, size_t size, DecodedSound& out) {
  out = DecodedSound{};
  Raw raw;
  bool ok;
  if (size >= 3 && std::memcmp(data, "Ogg", 3) == 0)
    ok = decode_ogg(data, size, raw);
  else if (size >= 12 && std::memcmp(data + 8, "WAVE", 4) == 0)
    ok = decode_wav(data, size, raw);
  else
    ok = decode_mp3(data, size, raw);
  if (!ok || raw.rate < kMinSourceRate || raw.rate > kMaxSourceRate) return false;
  if (raw.rate == kSoundRate) {
    out.samples = std::move(raw.samples);
  } else {
    std::vector<int16_t> converted;
    const bool done = resample(raw, converted);
    raw.samples = {};
    if (!done) return false;
    out.samples = std::move(converted);
  }
  out.channels = raw.channels;
  return true;
}

}  // namespace kx::detail
