// Glue between the core's modules; not for programs.
#pragma once

namespace kx::detail {

struct ModuleHooks {
  void (*reset)() = nullptr;   // back to the program-start state (install_backend)
  void (*at_end)() = nullptr;  // the program ends: close files, the audio device, ...
};

// Registers a module's hooks; call it from a namespace-scope initializer in the module's
// own source file. Modules run their hooks in registration order.
bool register_module(const ModuleHooks& hooks);

// Runs every module's at_end hook once (idempotent until the next install_backend).
void run_end_hooks();

// When set, enter() calls it on every operation (automatic presentation).
extern void (*enter_tick)();

}  // namespace kx::detail
