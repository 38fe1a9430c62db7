// Sound (the game only). Every operation given handle 0 does nothing.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace kx {

SoundHandle load_sound(const Text& file_name);
void play_sound(SoundHandle sound);
void loop_sound(SoundHandle sound);
void pause_sound(SoundHandle sound);
void stop_sound(SoundHandle sound);
TruthValue sound_paused(SoundHandle sound);
double sound_length(SoundHandle sound);
void set_sound_volume(SoundHandle sound, double volume);
void close_sound(SoundHandle sound);
void play_sound_file(const Text& file_name, std::optional<double> volume = std::nullopt);

}  // namespace kx
