/*
 * Turns planar float samples into a complete Ogg Vorbis or MP3 file held in memory. Both encoders
 * feed the samples in fixed chunks and append every byte the library hands back, in order, then
 * flush. The library state lives only for one call and is released before it returns. The MP3 path
 * rewrites the start of its output after the flush, once LAME can produce the final Info frame.
 */
#include "encoders.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <memory>

namespace kxgen {

std::vector<uint8_t> encode_vorbis(const PlanarSamples& in, const VorbisSettings& settings) {
  const int channels = int(in.channels.size());
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Variable-bitrate mode at settings.quality; if setup fails, vi is released and the call throws
  // before any other state exists.
  if (vorbis_encode_init_vbr(&vi, channels, settings.rate, settings.quality) != 0) {
    vorbis_info_clear(&vi);
    throw EncodeError("Vorbis encoder refused the settings");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  if (!settings.title.empty()) vorbis_comment_add_tag(&vc, "TITLE", settings.title.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, settings.serial);

  std::vector<uint8_t> out;
  ogg_page og;
  auto write_page = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  ogg_packet header, header_comm, header_code;
  // The three header packets go in first and are flushed at once, so they sit on their own pages
  // at the start of the stream, ahead of any audio.
  vorbis_analysis_headerout(&vd, &vc, &header, &header_comm, &header_code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &header_comm);
  ogg_stream_packetin(&os, &header_code);
  while (ogg_stream_flush(&os, &og) != 0) write_page();

  // A last pass with no samples tells the encoder the stream ends.
  const size_t chunk = 1024;
  for (size_t at = 0;; at += chunk) {
    // Example with 2500 frames: passes of 1024, 1024 and 452, then a pass with count 0 that ends
    // the loop.
    const size_t count = at < in.frames ? std::min(chunk, in.frames - at) : 0;
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, int(count));
      for (int c = 0; c < channels; ++c) std::copy_n(in.channels[size_t(c)] + at, count, buffer[c]);
    }
    vorbis_analysis_wrote(&vd, int(count));
    // Each finished block is analysed and handed to the bitrate manager, and every packet it
    // releases is paged out; pageout emits only full pages, and the flush after the loop writes
    // the rest.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) write_page();
      }
    }
    if (count == 0) break;
  }
  while (ogg_stream_flush(&os, &og) != 0) write_page();
  // Released in reverse order of creation.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::vector<uint8_t> encode_mp3(const PlanarSamples& in, const Mp3Settings& settings) {
  const int channels = int(in.channels.size());
  if (channels != 1 && channels != 2) throw EncodeError("MP3 encoder refused the settings");
  // lame_close runs on every exit, the throws below included.
  std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> owner(lame_init(), lame_close);
  lame_global_flags* gf = owner.get();
  lame_set_num_channels(gf, channels);
  lame_set_in_samplerate(gf, settings.rate);
  lame_set_out_samplerate(gf, settings.rate);
  lame_set_mode(gf, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(gf, settings.bitrate);
  lame_set_quality(gf, settings.quality);
  // The Info frame carries the encoder delay and padding, so decoders can trim the
  // silence the format adds and report the true length.
  lame_set_bWriteVbrTag(gf, 1);
  if (lame_init_params(gf) < 0) throw EncodeError("MP3 encoder refused the settings");

  const float* left = in.channels[0];
  // For mono the index is 0, so both pointers name the same channel.
  const float* right = in.channels[size_t(channels - 1)];
  std::vector<uint8_t> out;
  const size_t chunk = 4096;
  // Worst-case output for one chunk: 4096 * 5 / 4 + 7200 = 12320 bytes.
  std::vector<unsigned char> buf(chunk * 5 / 4 + 7200);
  for (size_t at = 0; at < in.frames; at += chunk) {
    int count = int(std::min(chunk, in.frames - at));
    int n = lame_encode_buffer_ieee_float(gf, left + at, right + at, count, buf.data(), int(buf.size()));
    if (n < 0) throw EncodeError("MP3 encoding failed");
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  int n = lame_encode_flush(gf, buf.data(), int(buf.size()));
  if (n < 0) throw EncodeError("MP3 encoding failed");
  out.insert(out.end(), buf.begin(), buf.begin() + n);
  std::vector<unsigned char> tag(4096);
  size_t tag_size = lame_get_lametag_frame(gf, tag.data(), tag.size());
  // A zero size, or a tag longer than the output, leaves nothing valid to overwrite.
  if (tag_size == 0 || tag_size > out.size()) throw EncodeError("no MP3 Info frame");
  // Writes the finished Info frame over the first bytes of the stream, where the first frame went
  // out before the length was known.
  std::copy(tag.begin(), tag.begin() + long(tag_size), out.begin());
  return out;
}

}  // namespace kxgen
