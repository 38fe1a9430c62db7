/*
 * Turns a sound source into rendered float samples, then into WAV, Ogg Vorbis or MP3 bytes.
 * render_sound parses the text into a Song of instruments, hits, patterns and a play order. It
 * flattens the order into timed NoteEvents channel by channel, synthesises each event into shared
 * left and right buffers, and adds the echo. It then trims the tail and scales to the song's peak.
 * NoteEvents point into the Song's instrument map, so they are only valid while that Song lives,
 * which render_sound ensures by keeping both local. encode_sound picks the encoder from the parsed
 * output format.
 */
#include "sound.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "encoders.h"

namespace kxgen {
namespace {

using Path = std::filesystem::path;

// Square and pulse instruments both use pulse and differ only by duty; noise and metal share one
// shift register and differ by its feedback tap.
enum class Wave { pulse, triangle, noise, metal };

struct Instrument {
  Wave wave = Wave::pulse;
  double duty = 0.5;
  double pwm_rate = 0, pwm_depth = 0;
  double attack = 0.002, decay = 0.1, sustain = 1, release = 0.05;
  double volume = 0.3, pan = 0;
  double vib_rate = 0, vib_depth = 0, vib_delay = 0;
  double slide = 0;                   // semitones per second over the note's life
  double drop = 0, drop_time = 0.03;  // pitch starts this many semitones up and falls back
  double arp_rate = 30;               // chord steps per second for notes with offsets
  double lowpass = 0;                 // Hz; 0 = open
  int triangle_levels = 16;           // 4-bit triangle by default; 0 = smooth
  double noise_clock = 32;            // noise shift-register clock as a multiple of the note
};

// One part of a hit: an instrument name, a MIDI note and a velocity factor.
struct Strike {
  std::string instrument;
  int note = 60;
  double velocity = 1;
};

// instrument points into Song::instruments; gate is filled in later by close_all; arp holds
// semitone offsets read from a token's hex digits.
struct NoteEvent {
  const Instrument* instrument = nullptr;
  double start = 0, gate = 0;  // seconds
  int note = 60;
  std::vector<int> arp;
  double velocity = 1;
};

// Channels keep the order they were first named in; steps is set at "end" to their shared token
// count.
struct Pattern {
  int steps = 0;
  std::vector<std::pair<std::string, std::vector<std::string>>> channels;
};

// Example: "C#4" gives base 0, plus 1 for '#', octave 4 adds 12*5, so 61; "A4" gives 9+60 = 69.
// Only one octave digit is accepted, so "C10" fails; "Cb4" gives 59.
std::optional<int> parse_note(const std::string& token) {
  static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (token.empty() || token[0] < 'A' || token[0] > 'G') return std::nullopt;
  int n = base[token[0] - 'A'];
  size_t i = 1;
  if (i < token.size() && token[i] == '#') n++, i++;
  else if (i < token.size() && token[i] == 'b') n--, i++;
  if (i + 1 != token.size() || !std::isdigit(uint8_t(token[i]))) return std::nullopt;
  return n + 12 * (token[i] - '0' + 1);  // C4 = 60
}

// MIDI 69 is 440 Hz and each 12 steps doubles it, so 81 gives 880 Hz; a double is taken so slides,
// drops and vibrato can pass fractional notes.
double note_frequency(double midi) { return 440.0 * std::exp2((midi - 69.0) / 12.0); }

struct Song {
  Path path;
  std::string name;
  SoundOutput output;
  double tempo = 120;
  int steps_per_beat = 4;
  bool loop = false;
  double peak_db = -3;
  double echo_steps = 0, echo_feedback = 0, echo_wet = 0;
  std::map<std::string, Instrument> instruments;
  std::map<std::string, std::vector<Strike>> hits;
  std::map<std::string, Pattern> patterns;
  std::vector<std::pair<std::string, int>> order;  // pattern and transposition

  // Example: tempo 120 with 4 steps per beat gives 60/480 = 0.125 s per step.
  double step_seconds() const { return 60.0 / (tempo * steps_per_beat); }
};

// A word "vib=5:0.3:0.1" becomes key "vib" and values {5, 0.3, 0.1}; each key demands an exact
// value count.
void set_instrument_param(Instrument& ins, const std::string& word, const Path& path, int line) {
  auto eq = word.find('=');
  if (eq == std::string::npos) fail(path, line, "instrument settings are key=value: " + word);
  std::string key = word.substr(0, eq);
  std::vector<double> v;
  std::string rest = word.substr(eq + 1);
  size_t at = 0;
  // The <= keeps the piece after the last colon, so a single value with no colon is still parsed
  // once.
  while (at <= rest.size()) {
    size_t colon = rest.find(':', at);
    if (colon == std::string::npos) colon = rest.size();
    v.push_back(parse_number(rest.substr(at, colon - at), path, line));
    at = colon + 1;
  }
  auto need = [&](size_t n) {
    if (v.size() != n) fail(path, line, key + " takes " + std::to_string(n) + " value(s)");
  };
  // The floors on attack, decay, release and drop time keep later divisions in envelope and
  // render_note off zero; pan is clamped to the range the panning law expects.
  if (key == "duty") need(1), ins.duty = v[0];
  else if (key == "pwm") need(2), ins.pwm_rate = v[0], ins.pwm_depth = v[1];
  else if (key == "a") need(1), ins.attack = std::max(0.001, v[0]);
  else if (key == "d") need(1), ins.decay = std::max(0.001, v[0]);
  else if (key == "s") need(1), ins.sustain = v[0];
  else if (key == "r") need(1), ins.release = std::max(0.004, v[0]);
  else if (key == "vol") need(1), ins.volume = v[0];
  else if (key == "pan") need(1), ins.pan = std::clamp(v[0], -1.0, 1.0);
  else if (key == "vib") need(3), ins.vib_rate = v[0], ins.vib_depth = v[1], ins.vib_delay = v[2];
  else if (key == "slide") need(1), ins.slide = v[0];
  else if (key == "drop") need(2), ins.drop = v[0], ins.drop_time = std::max(0.001, v[1]);
  else if (key == "arp") need(1), ins.arp_rate = v[0];
  else if (key == "lp") need(1), ins.lowpass = v[0];
  else if (key == "levels") need(1), ins.triangle_levels = int(v[0]);
  else if (key == "clock") need(1), ins.noise_clock = v[0];
  else fail(path, line, "unknown instrument setting: " + key);
}

// Reads the source line by line. Instruments must come before hits that use them, and patterns
// before play lines that name them. Lines between "pattern NAME" and "end" are channel lines.
Song parse_song(const Path& path) {
  Song song;
  song.path = path;
  song.name = path.stem().string();
  // Points into song.patterns; std::map keeps element addresses stable while other entries are
  // inserted.
  Pattern* open = nullptr;
  bool have_output = false;
  for (auto& l : read_source(path)) {
    const auto& w = l.words;
    if (open) {
      if (w[0] == "end") {
        // Every channel must fill the pattern to the same length.
        open->steps = open->channels.empty() ? 0 : int(open->channels[0].second.size());
        // Example: a lead with 16 tokens and a bass with 12 fails here.
        for (auto& [cname, tokens] : open->channels)
          if (int(tokens.size()) != open->steps)
            fail(path, l.number, "channel " + cname + " has " + std::to_string(tokens.size()) +
                                     " steps, channel " + open->channels[0].first + " " + std::to_string(open->steps));
        open = nullptr;
        continue;
      }
      if (w[0].size() < 2 || w[0].back() != ':') fail(path, l.number, "pattern lines start with a channel name and ':'");
      // A channel may go on over several lines (a bar per line reads best).
      std::string cname = w[0].substr(0, w[0].size() - 1);
      // A channel named again in the same pattern appends to its earlier tokens.
      auto it = std::find_if(open->channels.begin(), open->channels.end(), [&](auto& c) { return c.first == cname; });
      if (it == open->channels.end()) it = open->channels.insert(open->channels.end(), {cname, {}});
      // "|" only marks bars for the reader and is not a step.
      for (size_t i = 1; i < w.size(); ++i)
        if (w[i] != "|") it->second.push_back(w[i]);
      continue;
    }
    // Forms: "output wav 16 stereo 44100", "output ogg mono 22050 0.4", "output mp3 stereo 44100
    // 160"; only WAV takes the bit depth word.
    if (w[0] == "output") {
      have_output = true;
      if (w.size() < 4) fail(path, l.number, "output FORMAT ... CHANNELS RATE");
      auto& o = song.output;
      size_t i = 1;
      if (w[i] == "wav") {
        o.format = SoundFormat::wav;
        o.bits = int(parse_number(w[++i], path, l.number));
        if (o.bits != 8 && o.bits != 16) fail(path, l.number, "WAV is 8 or 16 bits");
      } else if (w[i] == "ogg") o.format = SoundFormat::ogg;
      else if (w[i] == "mp3") o.format = SoundFormat::mp3;
      else fail(path, l.number, "output is wav, ogg or mp3");
      ++i;
      if (i >= w.size()) fail(path, l.number, "missing channels");
      if (w[i] == "mono") o.channels = 1;
      else if (w[i] == "stereo") o.channels = 2;
      else fail(path, l.number, "channels are mono or stereo");
      if (++i >= w.size()) fail(path, l.number, "missing sample rate");
      o.rate = int(parse_number(w[i], path, l.number));
      // An optional last word is Vorbis quality or MP3 bitrate.
      if (++i < w.size()) {
        if (o.format == SoundFormat::ogg) o.quality = parse_number(w[i], path, l.number);
        else if (o.format == SoundFormat::mp3) o.bitrate = int(parse_number(w[i], path, l.number));
        else fail(path, l.number, "WAV takes no quality");
      }
    } else if (w[0] == "tempo" && w.size() == 2) {
      song.tempo = parse_number(w[1], path, l.number);
    } else if (w[0] == "steps" && w.size() == 2) {
      song.steps_per_beat = int(parse_number(w[1], path, l.number));
    } else if (w[0] == "loop" && w.size() == 1) {
      song.loop = true;
    } else if (w[0] == "peak" && w.size() == 2) {
      song.peak_db = parse_number(w[1], path, l.number);
    } else if (w[0] == "echo" && w.size() == 4) {
      song.echo_steps = parse_number(w[1], path, l.number);
      song.echo_feedback = parse_number(w[2], path, l.number);
      song.echo_wet = parse_number(w[3], path, l.number);
    } else if (w[0] == "instrument" && w.size() >= 3) {
      Instrument ins;
      // The wave word sets a preset; key=value settings after it may still change duty and the
      // rest.
      if (w[2] == "square") ins.duty = 0.5;
      else if (w[2] == "pulse") ins.duty = 0.25;
      else if (w[2] == "triangle") ins.wave = Wave::triangle;
      else if (w[2] == "noise") ins.wave = Wave::noise;
      else if (w[2] == "metal") ins.wave = Wave::metal;
      else fail(path, l.number, "wave is square, pulse, triangle, noise or metal");
      for (size_t i = 3; i < w.size(); ++i) set_instrument_param(ins, w[i], path, l.number);
      // emplace refuses an existing name, so a second definition is an error rather than an
      // override.
      if (!song.instruments.emplace(w[1], ins).second) fail(path, l.number, "instrument defined twice: " + w[1]);
    } else if (w[0] == "hit" && w.size() >= 3) {
      // Hit names are single lower-case letters, so they cannot be taken for notes, which start
      // with A to G.
      if (w[1].size() != 1 || !std::islower(uint8_t(w[1][0]))) fail(path, l.number, "a hit is named by one lower-case letter");
      std::vector<Strike> strikes;
      for (size_t i = 2; i < w.size(); ++i) {
        auto parts = w[i];
        size_t c1 = parts.find(':');
        if (c1 == std::string::npos) fail(path, l.number, "hit parts are instrument:NOTE[:velocity]");
        size_t c2 = parts.find(':', c1 + 1);
        Strike s;
        s.instrument = parts.substr(0, c1);
        // Example: "kick:C2:0.8" gives instrument kick, note 36 and velocity 0.8; without a second
        // colon the note runs to the end.
        auto note = parse_note(parts.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1));
        if (!note) fail(path, l.number, "bad note in " + parts);
        s.note = *note;
        if (c2 != std::string::npos) s.velocity = parse_number(parts.substr(c2 + 1), path, l.number);
        if (!song.instruments.count(s.instrument)) fail(path, l.number, "unknown instrument " + s.instrument);
        strikes.push_back(s);
      }
      // Assignment, so defining the same hit letter again replaces the earlier strikes.
      song.hits[w[1]] = strikes;
    } else if (w[0] == "pattern" && w.size() == 2) {
      // operator[] creates the pattern; one that already has channels was defined before.
      open = &song.patterns[w[1]];
      if (!open->channels.empty()) fail(path, l.number, "pattern defined twice: " + w[1]);
    } else if (w[0] == "play") {
      // Example: "play intro verse+2 verse-3" queues three entries. The signed suffix transposes
      // note tokens only, never hits. Several play lines append in turn.
      for (size_t i = 1; i < w.size(); ++i) {
        std::string name = w[i];
        int transpose = 0;
        size_t sign = name.find_first_of("+-");
        if (sign != std::string::npos) {
          transpose = int(parse_number(name.substr(sign), path, l.number));
          name = name.substr(0, sign);
        }
        if (!song.patterns.count(name)) fail(path, l.number, "unknown pattern " + name);
        song.order.emplace_back(name, transpose);
      }
    } else {
      fail(path, l.number, "unexpected line: " + l.text);
    }
  }
  if (open) fail(path, 0, "pattern without end");
  if (!have_output) fail(path, 1, "missing output line");
  if (song.order.empty()) fail(path, 0, "nothing to play");
  return song;
}

// Turns the pattern order into note events, channel by channel.
std::vector<NoteEvent> collect_events(const Song& song, double& total_seconds) {
  // Every channel's token stream across the whole song; missing channels rest.
  std::vector<std::string> names;
  // Channel names are collected in first-seen order across the whole play order, so a channel
  // exists for the song even in patterns that lack it.
  for (auto& [pname, transpose] : song.order)
    for (auto& [cname, tokens] : song.patterns.at(pname).channels)
      if (std::find(names.begin(), names.end(), cname) == names.end()) names.push_back(cname);

  const double step = song.step_seconds();
  std::vector<NoteEvent> events;
  int total_steps = 0;
  // Example: two 16-step patterns at 0.125 s per step give 4 s.
  for (auto& [pname, transpose] : song.order) total_steps += song.patterns.at(pname).steps;
  total_seconds = total_steps * step;

  for (auto& cname : names) {
    // The instrument is the channel name up to '.', so "lead" and "lead.2" share instrument lead.
    // A channel playing only hits may name none.
    std::string ins_name = cname.substr(0, cname.find('.'));
    auto ins_it = song.instruments.find(ins_name);
    // Indices, not pointers, because events reallocates as it grows.
    std::vector<size_t> open;  // events sounding on this channel
    // A note's gate runs up to step at, so a note holds until the next token on its channel that
    // is not ".".
    auto close_all = [&](int at) {
      for (size_t i : open) events[i].gate = at * step - events[i].start;
      open.clear();
    };
    int at = 0;
    for (auto& [pname, transpose] : song.order) {
      const Pattern& p = song.patterns.at(pname);
      const std::vector<std::string>* tokens = nullptr;
      for (auto& [n, t] : p.channels)
        if (n == cname) tokens = &t;
      for (int i = 0; i < p.steps; ++i, ++at) {
        // A channel missing from a pattern gets "-" on its first step, which cuts its held notes,
        // then rests for the rest of the pattern.
        std::string tok = tokens ? (*tokens)[size_t(i)] : (i == 0 ? "-" : ".");
        if (tok == ".") continue;
        // Any token other than "." ends what is sounding first; "-" is then a plain rest.
        close_all(at);
        if (tok == "-") continue;
        double velocity = 1;
        // A trailing "!" accents to 1.3 and "_" softens to 0.6; both scale hits as well as notes.
        if (tok.back() == '!') velocity = 1.3, tok.pop_back();
        else if (tok.back() == '_') velocity = 0.6, tok.pop_back();
        // Hits are tried before notes. Each strike uses its own instrument and untransposed note,
        // and all of them stay open together until the channel's next token.
        if (auto hit = song.hits.find(tok); hit != song.hits.end()) {
          for (auto& s : hit->second) {
            NoteEvent e;
            e.instrument = &song.instruments.at(s.instrument);
            e.start = at * step;
            e.note = s.note;
            e.velocity = s.velocity * velocity;
            open.push_back(events.size());
            events.push_back(e);
          }
          continue;
        }
        // Example: "C4:47" alternates C4+4 and C4+7 at the instrument's arp rate; the root sounds
        // only if 0 is among the digits.
        std::string note_text = tok.substr(0, tok.find(':'));
        auto note = parse_note(note_text);
        if (!note) fail(song.path, 0, "channel " + cname + " in pattern " + pname + ": bad token " + tok);
        if (ins_it == song.instruments.end()) fail(song.path, 0, "channel " + cname + " plays notes but names no instrument");
        NoteEvent e;
        e.instrument = &ins_it->second;
        e.start = at * step;
        e.note = *note + transpose;
        e.velocity = velocity;
        if (auto colon = tok.find(':'); colon != std::string::npos)
          for (char c : tok.substr(colon + 1)) {
            if (!std::isxdigit(uint8_t(c))) fail(song.path, 0, "chord steps are hex digits: " + tok);
            e.arp.push_back(std::stoi(std::string(1, c), nullptr, 16));
          }
        open.push_back(events.size());
        events.push_back(e);
      }
    }
    // Notes still open at the end are gated to the song's full length.
    close_all(at);
  }
  return events;
}

// Envelope level at time t of a note gated for `gate` seconds; negative once it is over.
double envelope(const Instrument& ins, double t, double gate) {
  // Linear rise over attack, then an exponential fall toward sustain with time constant decay/4.
  // After decay seconds about 2% of the gap to sustain is left, since e^-4 ≈ 0.018.
  auto held = [&](double u) {
    if (u < ins.attack) return u / ins.attack;
    double tau = ins.decay / 4;
    return ins.sustain + (1 - ins.sustain) * std::exp(-(u - ins.attack) / tau);
  };
  if (t < gate) return held(t);
  double u = t - gate;
  // The negative value tells render_note the note has finished.
  if (u >= ins.release) return -1;
  // Exponential fall that lands exactly on zero at the end of the release.
  return held(gate) * std::exp(-u / (ins.release / 5)) * (1 - u / ins.release);
}

// Polynomial correction for a step at phase 0 with phase increment dt. Just after the wrap it goes
// from -1 at t=0 to 0 at t=dt. Just before it, it goes from 0 at 1-dt up to 1. Added to a naive
// edge, it smooths the jump over about one sample either side.
double poly_blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// Mixes one note into the buffers by adding, never overwriting. It runs until the envelope reports
// the release done, or, without wrap, the buffer ends. With wrap, samples past the end land on the
// start for looping sounds.
void render_note(const NoteEvent& e, int rate, std::vector<float>& left, std::vector<float>& right,
                 bool wrap) {
  const Instrument& ins = *e.instrument;
  const size_t n = left.size();
  // Panning keeps constant power. Pan 0 gives angle π/4, so each side gets gain*1; pan -1 gives
  // all of gain*√2 to the left.
  const double angle = (ins.pan + 1) * M_PI / 4;
  const double gain = ins.volume * e.velocity;
  const double gl = gain * std::cos(angle) * M_SQRT2, gr = gain * std::sin(angle) * M_SQRT2;
  // One-pole lowpass coefficient: 1000 Hz at 44100 Hz gives 1 - e^-0.1425 ≈ 0.133. With no cutoff
  // it is 1, which passes the wave unchanged.
  const double lp = ins.lowpass > 0 ? 1 - std::exp(-2 * M_PI * ins.lowpass / rate) : 1;
  double phase = 0, noise_phase = 0, filtered = 0;
  // Every note restarts the register from 1, so a noise note sounds the same each time.
  uint32_t lfsr = 1;
  int bit = 1;
  const long first = std::lround(e.start * rate);
  // Pitch and envelope move slowly next to the waveform: work them out every
  // kControl samples (0.18 ms at 44100 Hz) and keep them in between.
  constexpr long kControl = 8;
  double env = 0, freq = 0, dt = 0;
  for (long i = 0;; ++i) {
    double t = double(i) / rate;
    if (i % kControl == 0) {
      env = envelope(ins, t, e.gate);
      if (env < 0) break;
      // The pitch starts drop semitones up and has fallen to e^-1 of that after drop_time, while
      // slide adds linearly.
      double midi = e.note + ins.slide * t + ins.drop * std::exp(-t / ins.drop_time);
      // Example: arp_rate 30 at t = 0.05 s picks offset index 1, wrapping over the list.
      if (!e.arp.empty()) midi += e.arp[size_t(t * ins.arp_rate) % e.arp.size()];
      // Vibrato waits for vib_delay, then fades in to full depth over 0.15 s.
      if (ins.vib_depth > 0 && t > ins.vib_delay) {
        double ramp = std::min(1.0, (t - ins.vib_delay) / 0.15);
        midi += ins.vib_depth * ramp * std::sin(2 * M_PI * ins.vib_rate * (t - ins.vib_delay));
      }
      freq = note_frequency(midi);
      // Caps the per-sample phase step that poly_blep smooths over at half a cycle.
      dt = std::min(0.5, freq / rate);
    }
    double v = 0;
    switch (ins.wave) {
      case Wave::pulse: {
        double duty = std::clamp(ins.duty + ins.pwm_depth * std::sin(2 * M_PI * ins.pwm_rate * t), 0.05, 0.95);
        v = phase < duty ? 1 : -1;
        v += poly_blep(phase, dt);
        // The falling edge sits at phase duty; shifting the phase by it lets the same correction
        // handle that edge.
        v -= poly_blep(std::fmod(phase - duty + 1, 1.0), dt);
        // The naive pulse averages 2*duty-1; for duty 0.25 that is -0.5, which this removes.
        v -= 2 * duty - 1;  // no DC from narrow pulses
        break;
      }
      case Wave::triangle: {
        // Phase 0 maps to +1 and phase 0.5 to -1.
        double tri = 4 * std::abs(phase - 0.5) - 1;
        if (ins.triangle_levels > 1) {
          double lv = ins.triangle_levels;
          // Example with 16 levels: tri = 1 gives floor(16) = 16, capped to 15, back to +1; tri =
          // -1 gives level 0, that is -1.
          tri = (std::min(lv - 1, std::floor((tri + 1) / 2 * lv)) / (lv - 1)) * 2 - 1;
        }
        v = tri;
        break;
      }
      case Wave::noise:
      case Wave::metal: {
        // A 15-bit shift register clocked from the note, averaged over each sample.
        double clock = freq * ins.noise_clock / rate;
        noise_phase += clock;
        double sum = 0;
        int ticks = 0;
        while (noise_phase >= 1) {
          noise_phase -= 1;
          // The two waves differ only in which bit feeds back, which changes the bit sequence.
          int tap = ins.wave == Wave::metal ? 6 : 1;
          uint32_t fb = (lfsr ^ (lfsr >> tap)) & 1;
          // The new bit goes into bit 14, keeping the register at 15 bits.
          lfsr = (lfsr >> 1) | (fb << 14);
          bit = int(lfsr & 1);
          sum += bit ? 1 : -1;
          ++ticks;
        }
        // With no tick in this sample the last output bit is held.
        v = ticks ? sum / ticks : (bit ? 1 : -1);
        break;
      }
    }
    phase += freq / rate;
    // Keeps phase in [0, 1), the range the pulse, triangle and poly_blep code expects.
    phase -= std::floor(phase);
    filtered += (v - filtered) * lp;
    double out = filtered * env;
    long at = first + i;
    if (wrap) at %= long(n);
    else if (at >= long(n)) break;
    left[size_t(at)] += float(out * gl);
    right[size_t(at)] += float(out * gr);
  }
}

// Ping-pong echo. A looping sound is processed twice round the loop so that the
// echoes of its end land on its beginning.
void apply_echo(const Song& song, int rate, std::vector<float>& left, std::vector<float>& right) {
  // Nothing to add without a wet level.
  if (song.echo_wet <= 0) return;
  const size_t n = left.size();
  // Example: 3 steps of 0.125 s at 44100 Hz gives 16537.5, rounded to 16538 samples.
  const size_t delay = size_t(std::lround(song.echo_steps * song.step_seconds() * rate));
  if (delay == 0 || delay >= n) return;
  std::vector<float> dl(delay, 0), dr(delay, 0);  // ring of echo states
  std::vector<float> out_l = left, out_r = right;
  // For a loop the first pass only fills the rings with the sound's end; output is written on the
  // second.
  const size_t passes = song.loop ? 2 : 1;
  size_t ring = 0;
  for (size_t pass = 0; pass < passes; ++pass) {
    for (size_t i = 0; i < n; ++i) {
      // Ping-pong: the left ring takes the mono input plus feedback of the right echo, and the
      // right ring takes feedback of the left echo. The first echo comes on the left, the next on
      // the right, and so on. The input buffers stay unchanged while the output goes to copies.
      float el = dl[ring], er = dr[ring];
      float mono = 0.5f * (left[i] + right[i]);
      dl[ring] = mono + float(song.echo_feedback) * er;
      dr[ring] = float(song.echo_feedback) * el;
      ring = (ring + 1) % delay;
      if (pass + 1 == passes) {
        out_l[i] = left[i] + float(song.echo_wet) * el;
        out_r[i] = right[i] + float(song.echo_wet) * er;
      }
    }
  }
  left = std::move(out_l);
  right = std::move(out_r);
}

}  // namespace

Sound render_sound(const Path& source) {
  Song song = parse_song(source);
  Sound sound;
  sound.name = song.name;
  sound.output = song.output;
  sound.loop = song.loop;
  const int rate = song.output.rate;

  double total = 0;
  auto events = collect_events(song, total);
  // A loop's length is exactly the song's steps; its tails wrap onto the start instead.
  size_t n = size_t(std::lround(total * rate));
  if (!song.loop) {
    // Room for the last release and the echoes that follow it.
    double end = total;
    for (auto& e : events) end = std::max(end, e.start + e.gate + e.instrument->release);
    if (song.echo_wet > 0) {
      // Repeats until the echo falls to 0.001 (-60 dB). Feedback 0.5 gives about 9.97 repeats;
      // feedback is floored at 0.01, which gives 1.5.
      double repeats = std::log(0.001) / std::log(std::max(0.01, song.echo_feedback));
      end += song.echo_steps * song.step_seconds() * (repeats + 1);
    }
    n = size_t(std::ceil(end * rate)) + 1;
  }
  sound.left.assign(n, 0);
  sound.right.assign(n, 0);
  // All notes go in before the echo so that it acts on the full mix.
  for (auto& e : events) render_note(e, rate, sound.left, sound.right, song.loop);
  apply_echo(song, rate, sound.left, sound.right);

  float peak = 0;
  for (size_t i = 0; i < n; ++i) peak = std::max({peak, std::abs(sound.left[i]), std::abs(sound.right[i])});
  // Also keeps the scale below from dividing by zero.
  if (peak <= 0) throw SourceError(source.string() + ": renders to silence");
  if (!song.loop) {
    // Drop the end of the tail once it is 60 dB down: nobody hears it, but the game
    // waits for a sound's whole length before it goes on.
    size_t last = n;
    while (last > 1 && std::abs(sound.left[last - 1]) < peak * 1e-3f && std::abs(sound.right[last - 1]) < peak * 1e-3f) --last;
    sound.left.resize(last);
    sound.right.resize(last);
  }
  // Example: peak -3 dB gives 10^-0.15 ≈ 0.708, divided by the measured peak.
  const float scale = float(std::pow(10.0, song.peak_db / 20) / peak);
  for (auto& v : sound.left) v *= scale;
  for (auto& v : sound.right) v *= scale;
  // Averaging can lower the peak, for instance with hard-panned parts, so the fold-down is scaled
  // again to peak_db.
  if (song.output.channels == 1) {
    for (size_t i = 0; i < sound.left.size(); ++i) sound.left[i] = sound.right[i] = 0.5f * (sound.left[i] + sound.right[i]);
    // Keep the target peak after the fold-down.
    float mono_peak = 0;
    for (auto v : sound.left) mono_peak = std::max(mono_peak, std::abs(v));
    float fix = float(std::pow(10.0, song.peak_db / 20)) / mono_peak;
    for (size_t i = 0; i < sound.left.size(); ++i) sound.left[i] = sound.right[i] = sound.left[i] * fix;
  }
  return sound;
}

namespace {

// Writes the 44-byte RIFF header followed by interleaved frames.
Bytes encode_wav(const Sound& s) {
  const auto& o = s.output;
  const uint32_t frames = uint32_t(s.left.size());
  // Example: 16-bit stereo gives 4 bytes per frame.
  const uint32_t block = uint32_t(o.channels * o.bits / 8);
  const uint32_t data = frames * block;
  Bytes b;
  put_tag(b, "RIFF");
  // RIFF chunks are padded to even length, so an odd data size, such as 1001 bytes of 8-bit mono,
  // counts and adds one pad byte.
  put_u32(b, 36 + data + (data & 1));
  put_tag(b, "WAVE");
  put_tag(b, "fmt ");
  put_u32(b, 16);
  put_u16(b, 1);  // PCM
  put_u16(b, uint32_t(o.channels));
  put_u32(b, uint32_t(o.rate));
  put_u32(b, uint32_t(o.rate) * block);
  put_u16(b, block);
  put_u16(b, uint32_t(o.bits));
  put_tag(b, "data");
  put_u32(b, data);
  // Seeded from the name so the dither, and thus the file, repeats for each build of the same
  // sound.
  Random rng(name_seed(s.name));
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < o.channels; ++c) {
      float v = c == 0 ? s.left[i] : s.right[i];
      if (o.bits == 16) {
        long q = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        put_u16(b, uint32_t(int16_t(q)) & 0xFFFF);
      } else {
        // Triangular dither hides the 8-bit steps as a faint hiss.
        double dither = (rng.unit() - rng.unit());
        // 8-bit WAV is unsigned with silence at 128.
        long q = std::lround(std::clamp(v, -1.0f, 1.0f) * 127.0 + dither) + 128;
        b.push_back(uint8_t(std::clamp(q, 0L, 255L)));
      }
    }
  }
  if (data & 1) b.push_back(0);
  return b;
}

// Left, and right when the sound is stereo; an encoder's complaint names the sound.
template <typename Encode>
Bytes encode_planar(const Sound& s, Encode encode) {
  // Only the first output.channels planes are passed, so a mono sound hands over its left plane
  // alone.
  const float* planes[] = {s.left.data(), s.right.data()};
  try {
    return encode(PlanarSamples{std::span(planes, size_t(s.output.channels)), s.left.size()});
  } catch (const EncodeError& e) {
    throw SourceError(s.name + ": " + e.what());
  }
}

}  // namespace

Bytes encode_sound(const Sound& s) {
  switch (s.output.format) {
    case SoundFormat::wav: return encode_wav(s);
    case SoundFormat::ogg: {
      // The seed is masked to a non-negative int.
      const VorbisSettings settings{s.output.rate, float(s.output.quality),
                                    int(name_seed(s.name) & 0x7FFFFFFF), s.name};
      return encode_planar(s, [&](const PlanarSamples& in) { return encode_vorbis(in, settings); });
    }
    case SoundFormat::mp3: {
      const Mp3Settings settings{s.output.rate, s.output.bitrate, 2};
      return encode_planar(s, [&](const PlanarSamples& in) { return encode_mp3(in, settings); });
    }
  }
  // Reached only for a format value outside the enum.
  return {};
}

}  // namespace kxgen
