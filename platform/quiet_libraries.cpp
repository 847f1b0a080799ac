// SPDX-License-Identifier: GPL-3.0-or-later
// Routes ALSA's and JACK's own error and information texts to no-op handlers.
// GUI thread.
#include "platform/quiet_libraries.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

namespace {
void ignoreAlsaText(const char*, int, const char*, int, const char*, ...) {}
void ignoreJackText(const char*) {}
}  // namespace

void silenceAudioLibraryMessages() {
  snd_lib_error_set_handler(ignoreAlsaText);
  jack_set_error_function(ignoreJackText);
  jack_set_info_function(ignoreJackText);
}
