// The audio device on OpenAL Soft.
#pragma once
#include <memory>

namespace kx {

class SoundDevice;

// Opens OpenAL Soft's default device and a context on it. On failure returns nullptr and
// sets exit_code: 111 when no device opens, 222 when no context can be made.
std::unique_ptr<SoundDevice> open_openal_device(int& exit_code);

}  // namespace kx
