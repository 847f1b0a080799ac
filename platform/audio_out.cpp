// SPDX-License-Identifier: GPL-3.0-or-later
// The audio output over PortAudio. GUI thread, and helper threads that run the
// library's start (at startup) and its stream shutdown (at shutdown) while the
// GUI thread watches the clock (see audio_out.h).
#include "platform/audio_out.h"

#include <pa_jack.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <portaudio.h>

#include "platform/deadline_call.h"
#include "platform/jack_audio.h"

struct AudioOutput {
  JackAudio* jack = nullptr;     // the program's JACK client; or else
  PaStream* stream = nullptr;    // PortAudio's stream
  int sampleRate = 0;
  AudioRender render = nullptr;
  void* user = nullptr;
};

namespace {

int renderOutput(const void* /*input*/, void* output, unsigned long frameCount,
                 const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags /*statusFlags*/, void* userData) {
  const AudioOutput& out = *static_cast<const AudioOutput*>(userData);
  out.render(static_cast<float*>(output), frameCount, timeInfo->currentTime, out.user);
  return paContinue;
}

AudioStatus statusOf(PaError code) { return AudioStatus{code == paNoError ? nullptr : Pa_GetErrorText(code)}; }

// Shared by the GUI thread and the helper; owned jointly, so a helper that
// never returns from the library still has its flag to write to.
struct StopJob {
  std::atomic<bool> done{false};
};

void runStop(JackAudio* jack, PaStream* stream, std::shared_ptr<StopJob> job) {
  if (jack != nullptr) {
    closeJackAudio(jack);
    job->done.store(true, std::memory_order_release);
    return;
  }
  if (stream != nullptr) {
    Pa_AbortStream(stream);  // output stops at once; pending buffers are discarded
    while (Pa_IsStreamActive(stream) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Pa_Terminate();
  job->done.store(true, std::memory_order_release);
}

}  // namespace

AudioStatus initAudioOutput(const char* clientName) {
  PaJack_SetClientName(clientName);  // PortAudio's own default is "PortAudio"
  return statusOf(Pa_Initialize());
}

AudioStatus openAudioOutput(AudioOutput** output, double suggestedLatency, AudioRender render, void* user) {
  PaStreamParameters parameters{};
  parameters.device = Pa_GetDefaultOutputDevice();
  const PaDeviceInfo* device = parameters.device == paNoDevice ? nullptr : Pa_GetDeviceInfo(parameters.device);
  // The device's own rate: it plays without resampling, and a JACK server
  // (PortAudio's JACK devices) takes no other.
  const double sampleRate = device != nullptr && device->defaultSampleRate > 0 ? device->defaultSampleRate : 44100.0;
  parameters.channelCount = 1;
  parameters.sampleFormat = paFloat32;
  parameters.suggestedLatency = suggestedLatency;
  parameters.hostApiSpecificStreamInfo = nullptr;
  auto opened = std::make_unique<AudioOutput>();
  opened->render = render;
  opened->user = user;
  opened->sampleRate = static_cast<int>(sampleRate);
  PaError result = Pa_OpenStream(&opened->stream, nullptr, &parameters, sampleRate, paFramesPerBufferUnspecified,
                                 paNoFlag, renderOutput, opened.get());
  *output = result == paNoError ? opened.release() : nullptr;
  return statusOf(result);
}

AudioStatus startAudioOutputLibrary(const char* clientName, AudioOutput** output, double suggestedLatency,
                                    AudioRender render, void* user, int deadlineMs, bool& initialised) {
  struct Start {
    std::string clientName;
    AudioStatus result;
    bool initialised = false;
    AudioOutput* output = nullptr;
  };
  auto start = std::make_shared<Start>();
  start->clientName = clientName;
  const bool answered = callWithDeadline(
      [start, suggestedLatency, render, user] {
        if (JackAudio* jack = openJackAudio(start->clientName.c_str(), render, user)) {
          start->output = new AudioOutput;
          start->output->jack = jack;
          start->output->sampleRate = jackSampleRate(jack);
          start->output->render = render;
          start->output->user = user;
          return;
        }
        start->result = initAudioOutput(start->clientName.c_str());
        start->initialised = start->result.ok();
        if (start->initialised) start->result = openAudioOutput(&start->output, suggestedLatency, render, user);
      },
      nullptr, deadlineMs);
  initialised = answered && start->initialised;
  *output = answered ? start->output : nullptr;
  if (!answered)
    return AudioStatus{"The audio server does not answer (a JACK server that is stopped or hung?)", true};
  return start->result;
}

int audioSampleRate(const AudioOutput* output) { return output->sampleRate; }

double audioClockSeconds(AudioOutput* output) {
  if (output->jack != nullptr) return jackClockSeconds(output->jack);
  return Pa_GetStreamTime(output->stream);
}

JackAudio* jackClientOf(AudioOutput* output) { return output != nullptr ? output->jack : nullptr; }

bool startAudioOutput(AudioOutput* output) {
  if (output->jack != nullptr) return activateJackAudio(output->jack, "");
  return Pa_StartStream(output->stream) == paNoError;
}

void terminateAudioOutput() { Pa_Terminate(); }

bool stopAudioOutput(AudioOutput* output, int deadlineMs, void (*waitOneMs)()) {
  auto job = std::make_shared<StopJob>();
  std::thread helper(runStop, output != nullptr ? output->jack : nullptr, output != nullptr ? output->stream : nullptr,
                     job);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  while (!job->done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline) waitOneMs();
  if (job->done.load(std::memory_order_acquire)) {
    helper.join();
    delete output;
    return true;
  }
  helper.detach();  // stuck in the library for good; the process ends without it
  return false;
}
