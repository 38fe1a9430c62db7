// Every operation the programs call.
#pragma once
#include "platform/core.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/sound.h"
#include "platform/strings.h"
#include "platform/timing.h"
#include "platform/types.h"
