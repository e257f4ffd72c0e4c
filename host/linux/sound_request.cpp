#include "host/linux/sound_request.h"

#include <cstring>

#include "host/exit_cleanup.h"
#include "host/linux/tone_device.h"
#include "host/sample_output.h"
#include "host/speaker.h"
#if KEL_HAVE_ALSA
#include "host/linux/audio_alsa.h"
#endif

namespace kel {

SoundRequest soundRequestOf(const char* value, bool remote) {
    SoundRequest request;
    if (!value || !*value) {
        if (remote) {
            request.kind = SoundRequest::Kind::bell;
            request.device = "bell";
        }
        return request;
    }
    if (std::strcmp(value, "none") == 0)
        request.kind = SoundRequest::Kind::none;
    else if (std::strcmp(value, "bell") == 0)
        request.kind = SoundRequest::Kind::bell;
    else if (value[0] == '/')
        request.kind = SoundRequest::Kind::toneDevice;
    request.device = value;
    request.named = true;
    return request;
}

namespace {

// "flag: no sound: " and what happened to the device.
std::string noSound(const std::string& program, const SoundRequest& request, const std::string& what) {
    if (!request.named) return {};
    std::string line = program + ": no sound: ";
    if (request.kind == SoundRequest::Kind::bell)
        line += "the terminal bell";
    else
        line += (request.kind == SoundRequest::Kind::alsa ? "the ALSA device '" : "'") + request.device + "'";
    return line + " " + what;
}

void hold(const std::string& line) {
    if (!line.empty()) cleanup::holdSoundLine(line);
}

}  // namespace

std::string noSoundLine(const std::string& program, const SoundRequest& request,
                        const std::string& why) {
    return noSound(program, request, why.empty() ? "did not open" : "did not open: " + why);
}

std::string notToneDeviceLine(const std::string& program, const SoundRequest& request) {
    return noSound(program, request, "is not a tone device");
}

void reportNoSound(const std::string& program, const SoundRequest& request, const std::string& why) {
    hold(noSoundLine(program, request, why));
}

void reportNotToneDevice(const std::string& program, const SoundRequest& request) {
    hold(notToneDeviceLine(program, request));
}

namespace {

std::unique_ptr<ToneOutput> openAlsa(const SoundRequest& request, const std::string& program) {
    std::string why;
#if KEL_HAVE_ALSA
    auto output = samplesTo([&] {
        return openAlsaOutput(request.device, SampleTiming::wantedRate, SampleTiming::bufferSeconds, &why);
    })();
#else
    std::unique_ptr<ToneOutput> output;
    why = "this build has no ALSA";
#endif
    if (!output) reportNoSound(program, request, why);
    return output;
}

std::unique_ptr<ToneOutput> openDevice(const SoundRequest& request, const std::string& program) {
    std::string why;
    auto output = openToneDevice(request.device, why);
    if (!output && why == notAToneDevice)
        reportNotToneDevice(program, request);
    else if (!output)
        reportNoSound(program, request, why);
    return output;
}

std::unique_ptr<ToneOutput> openBell(const SoundRequest& request, const std::string& program,
                                     const ToneOutputOpener& bell) {
    auto output = bell ? bell() : nullptr;
    if (!output) reportNoSound(program, request, "standard output is not a terminal");
    return output;
}

}  // namespace

ToneOutputOpeners openersFor(const SoundRequest& request, const std::string& program,
                             ToneOutputOpener bell) {
    switch (request.kind) {
        case SoundRequest::Kind::alsa: {
            ToneOutputOpener alsa = [=] { return openAlsa(request, program); };
            // A default that does not open leaves the bell to a terminal's operator.
            return {alsa, request.named ? nullptr : bell};
        }
        case SoundRequest::Kind::toneDevice: return {[=] { return openDevice(request, program); }, {}};
        case SoundRequest::Kind::bell: return {{}, [=] { return openBell(request, program, bell); }};
        case SoundRequest::Kind::none: break;
    }
    return {};
}

}  // namespace kel
