#include "host/posix/sound_choice.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/linux_tone_device.h"
#include "host/sample_output.h"
#include "host/speaker.h"
#if KEL_HAVE_ALSA
#include "host/posix/audio_alsa.h"
#endif

namespace kel {

SoundChoice soundChoiceOf(const char* value) {
    SoundChoice choice;
    if (!value || !*value) return choice;
    if (std::strcmp(value, "none") == 0)
        choice.kind = SoundChoice::Kind::none;
    else if (value[0] == '/')
        choice.kind = SoundChoice::Kind::toneDevice;
    choice.device = value;
    return choice;
}

void reportNoSound(const std::string& program, const SoundChoice& choice, const std::string& why) {
    if (isatty(STDERR_FILENO)) return;
    std::string line = program + ": no sound: ";
    line += choice.kind == SoundChoice::Kind::alsa ? "the ALSA device '" : "'";
    line += choice.device + "' did not open";
    if (!why.empty()) line += ": " + why;
    line += "\n";
    const char* bytes = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, bytes, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
}

namespace {

std::unique_ptr<ToneOutput> openAlsa(const SoundChoice& choice, const std::string& program) {
    std::string why;
#if KEL_HAVE_ALSA
    auto output = samplesTo([&] {
        return openAlsaOutput(choice.device, Speaker::wantedRate, Speaker::bufferSeconds, &why);
    })();
#else
    std::unique_ptr<ToneOutput> output;
    why = "this build has no ALSA";
#endif
    if (!output) reportNoSound(program, choice, why);
    return output;
}

std::unique_ptr<ToneOutput> openDevice(const SoundChoice& choice, const std::string& program) {
    std::string why;
    auto output = openToneDevice(choice.device, why);
    if (!output) reportNoSound(program, choice, why);
    return output;
}

}  // namespace

ToneOutputOpener chosenOutput(const SoundChoice& choice, const std::string& program) {
    switch (choice.kind) {
        case SoundChoice::Kind::alsa: return [=] { return openAlsa(choice, program); };
        case SoundChoice::Kind::toneDevice: return [=] { return openDevice(choice, program); };
        case SoundChoice::Kind::none: break;
    }
    return nullptr;
}

}  // namespace kel
