#include "host/posix/sound_choice.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/audio_alsa.h"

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

ChosenSpeaker::ChosenSpeaker(SoundChoice choice, std::string program)
    : choice_(std::move(choice)), program_(std::move(program)) {
    switch (choice_.kind) {
        case SoundChoice::Kind::alsa:
            samples_ = std::make_unique<Speaker>([choice = choice_, program = program_] {
                std::string why;
                auto output = openAlsaOutput(choice.device, Speaker::wantedRate,
                                             Speaker::bufferSeconds, &why);
                if (!output) reportNoSound(program, choice, why);
                return output;
            });
            break;
        case SoundChoice::Kind::toneDevice:
            tones_ = std::make_unique<PcSpeaker>(choice_.device);
            break;
        case SoundChoice::Kind::none: break;
    }
}

ChosenSpeaker::~ChosenSpeaker() { shutdown(); }

void ChosenSpeaker::start() {
    if (samples_) samples_->start();
    if (tones_) {
        if (!tones_->isOpen()) reportNoSound(program_, choice_, tones_->openError());
        tones_->start();
    }
}

void ChosenSpeaker::playTone(std::uint16_t divisor, std::uint32_t steps, double start) {
    if (samples_) samples_->playTone(divisor, steps, start);
    if (tones_) tones_->playTone(divisor, steps, start);
}

void ChosenSpeaker::silence() {
    if (samples_) samples_->silence();
    if (tones_) tones_->silence();
}

void ChosenSpeaker::shutdown() {
    if (samples_) samples_->shutdown();
    if (tones_) tones_->shutdown();
}

}  // namespace kel
