#include "host/linux/audio_alsa.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace kel {

namespace {

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaOutput : public AudioOutput {
public:
    AlsaOutput(snd_pcm_t* pcm, unsigned rate) : pcm_(pcm), rate_(rate) {}
    ~AlsaOutput() override {
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }

    unsigned rate() const override { return rate_; }

    long write(const std::int16_t* samples, std::size_t count) override {
        snd_pcm_sframes_t took = snd_pcm_writei(pcm_, samples, count);
        if (took >= 0) return static_cast<long>(took);
        if (took == -EAGAIN) return 0;
        // An underrun, a suspend, or worse: get the device ready again, empty.
        if (snd_pcm_recover(pcm_, static_cast<int>(took), 1) < 0) return 0;
        return -1;
    }

    long unplayed() override {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm_, &delay) < 0) return -1;
        return delay < 0 ? 0 : static_cast<long>(delay);
    }

private:
    snd_pcm_t* pcm_;
    unsigned rate_;
};

// Sets the device up; false when it cannot take S16 mono.
bool configure(snd_pcm_t* pcm, unsigned& rate, double bufferSeconds) {
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0) return false;
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
    if (snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0) return false;
    if (snd_pcm_hw_params_set_channels(pcm, hw, 1) < 0) return false;
    snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
    if (snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) < 0) return false;
    unsigned bufferUs = static_cast<unsigned>(bufferSeconds * 1e6);
    unsigned periodUs = bufferUs / 4;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr);
    if (snd_pcm_hw_params(pcm, hw) < 0) return false;
    if (snd_pcm_hw_params_get_rate(hw, &rate, nullptr) < 0 || rate == 0) return false;
    snd_pcm_uframes_t period = 0;
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);

    // Play from the first sample written: the stream is kept only a little ahead of
    // what sounds, never a whole buffer.
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm, sw) < 0) return false;
    snd_pcm_sw_params_set_start_threshold(pcm, sw, 1);
    if (period > 0) snd_pcm_sw_params_set_avail_min(pcm, sw, period);
    if (snd_pcm_sw_params(pcm, sw) < 0) return false;
    return snd_pcm_prepare(pcm) >= 0;
}

}  // namespace

std::unique_ptr<AudioOutput> openAlsaOutput(const std::string& device, unsigned rate,
                                            double bufferSeconds, std::string* why) {
    snd_lib_error_set_handler(&quietAlsa);
    snd_pcm_t* pcm = nullptr;
    if (int error = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        error < 0) {
        if (why) *why = snd_strerror(error);
        return nullptr;
    }
    if (!configure(pcm, rate, bufferSeconds)) {
        snd_pcm_close(pcm);
        if (why) *why = "it cannot play 16-bit mono";
        return nullptr;
    }
    return std::make_unique<AlsaOutput>(pcm, rate);
}

}  // namespace kel
