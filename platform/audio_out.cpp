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

#include "platform/deadline_call.h"

namespace {

// Shared by the GUI thread and the helper; owned jointly, so a helper that
// never returns from the library still has its flag to write to.
struct StopJob {
  std::atomic<bool> done{false};
};

void runStop(PaStream* stream, std::shared_ptr<StopJob> job) {
  if (stream != nullptr) {
    Pa_AbortStream(stream);  // output stops at once; pending buffers are discarded
    while (Pa_IsStreamActive(stream) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Pa_Terminate();
  job->done.store(true, std::memory_order_release);
}

}  // namespace

int initAudioOutput(const char* clientName) {
  PaJack_SetClientName(clientName);  // PortAudio's own default is "PortAudio"
  return Pa_Initialize();
}

int openAudioOutput(void** stream, int channels, double sampleRate, double suggestedLatency,
                    PaStreamCallback* callback, void* user) {
  PaStreamParameters output{};
  output.device = Pa_GetDefaultOutputDevice();
  output.channelCount = channels;
  output.sampleFormat = paFloat32;
  output.suggestedLatency = suggestedLatency;
  output.hostApiSpecificStreamInfo = nullptr;
  PaStream* opened = nullptr;
  PaError result = Pa_OpenStream(&opened, nullptr, &output, sampleRate, paFramesPerBufferUnspecified, paNoFlag,
                                 callback, user);
  *stream = result == paNoError ? opened : nullptr;
  return result;
}

int startAudioOutputLibrary(const char* clientName, void** stream, int channels, double sampleRate,
                            double suggestedLatency, PaStreamCallback* callback, void* user, int deadlineMs,
                            bool& initialised) {
  struct Start {
    std::string clientName;
    int result = 0;
    bool initialised = false;
    void* stream = nullptr;
  };
  auto start = std::make_shared<Start>();
  start->clientName = clientName;
  const bool answered = callWithDeadline(
      [start, channels, sampleRate, suggestedLatency, callback, user] {
        start->result = initAudioOutput(start->clientName.c_str());
        start->initialised = start->result == paNoError;
        if (start->initialised)
          start->result = openAudioOutput(&start->stream, channels, sampleRate, suggestedLatency, callback, user);
      },
      nullptr, deadlineMs);
  initialised = answered && start->initialised;
  *stream = answered ? start->stream : nullptr;
  return answered ? start->result : kAudioNoAnswer;
}

bool startAudioOutput(void* stream) { return Pa_StartStream(static_cast<PaStream*>(stream)) == paNoError; }

const char* audioErrorText(int code) {
  if (code == kAudioNoAnswer) return "The audio server does not answer (a JACK server that is stopped or hung?)";
  return Pa_GetErrorText(static_cast<PaError>(code));
}

void terminateAudioOutput() { Pa_Terminate(); }

bool stopAudioOutput(void* stream, int deadlineMs, void (*waitOneMs)()) {
  auto job = std::make_shared<StopJob>();
  std::thread helper(runStop, static_cast<PaStream*>(stream), job);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  while (!job->done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline) waitOneMs();
  if (job->done.load(std::memory_order_acquire)) {
    helper.join();
    return true;
  }
  helper.detach();  // stuck in the library for good; the process ends without it
  return false;
}
