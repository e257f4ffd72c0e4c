#include "host/linux/sound_choice.h"

#include <cstring>

#include "host/exit_cleanup.h"
#include "host/linux/tone_device.h"
#include "host/sample_output.h"
#include "host/speaker.h"
#if KEL_HAVE_ALSA
#include "host/linux/audio_alsa.h"
#endif

namespace kel {

SoundChoice soundChoiceOf(const char* value, bool remote) {
    SoundChoice choice;
    if (!value || !*value) {
        if (remote) {
            choice.kind = SoundChoice::Kind::bell;
            choice.device = "bell";
        }
        return choice;
    }
    if (std::strcmp(value, "none") == 0)
        choice.kind = SoundChoice::Kind::none;
    else if (std::strcmp(value, "bell") == 0)
        choice.kind = SoundChoice::Kind::bell;
    else if (value[0] == '/')
        choice.kind = SoundChoice::Kind::toneDevice;
    choice.device = value;
    choice.named = true;
    return choice;
}

namespace {

// "flag: no sound: " and what happened to the device.
std::string noSound(const std::string& program, const SoundChoice& choice, const std::string& what) {
    if (!choice.named) return {};
    std::string line = program + ": no sound: ";
    if (choice.kind == SoundChoice::Kind::bell)
        line += "the terminal bell";
    else
        line += (choice.kind == SoundChoice::Kind::alsa ? "the ALSA device '" : "'") + choice.device + "'";
    return line + " " + what;
}

void hold(const std::string& line) {
    if (!line.empty()) cleanup::holdSoundLine(line);
}

}  // namespace

std::string noSoundLine(const std::string& program, const SoundChoice& choice,
                        const std::string& why) {
    return noSound(program, choice, why.empty() ? "did not open" : "did not open: " + why);
}

std::string notToneDeviceLine(const std::string& program, const SoundChoice& choice) {
    return noSound(program, choice, "is not a tone device");
}

void reportNoSound(const std::string& program, const SoundChoice& choice, const std::string& why) {
    hold(noSoundLine(program, choice, why));
}

void reportNotToneDevice(const std::string& program, const SoundChoice& choice) {
    hold(notToneDeviceLine(program, choice));
}

namespace {

std::unique_ptr<ToneOutput> openAlsa(const SoundChoice& choice, const std::string& program) {
    std::string why;
#if KEL_HAVE_ALSA
    auto output = samplesTo([&] {
        return openAlsaOutput(choice.device, SampleTiming::wantedRate, SampleTiming::bufferSeconds, &why);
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
    if (!output && why == notAToneDevice)
        reportNotToneDevice(program, choice);
    else if (!output)
        reportNoSound(program, choice, why);
    return output;
}

std::unique_ptr<ToneOutput> openBell(const SoundChoice& choice, const std::string& program,
                                     const ToneOutputOpener& bell) {
    auto output = bell ? bell() : nullptr;
    if (!output) reportNoSound(program, choice, "standard output is not a terminal");
    return output;
}

}  // namespace

ToneOutputChoice chosenOutput(const SoundChoice& choice, const std::string& program,
                              ToneOutputOpener bell) {
    switch (choice.kind) {
        case SoundChoice::Kind::alsa: {
            ToneOutputOpener alsa = [=] { return openAlsa(choice, program); };
            // A default that does not open leaves the bell to a terminal's operator.
            return {alsa, choice.named ? nullptr : bell};
        }
        case SoundChoice::Kind::toneDevice: return {[=] { return openDevice(choice, program); }, {}};
        case SoundChoice::Kind::bell: return {{}, [=] { return openBell(choice, program, bell); }};
        case SoundChoice::Kind::none: break;
    }
    return {};
}

}  // namespace kel
