#include "host/windows/audio_waveout.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kel {
namespace {

class WaveOutput : public AudioOutput {
public:
    static constexpr std::size_t blockCount = 16;
    // The mixer behind the wave output (Wine's among them) wants more at hand when it
    // starts than the speaker keeps ahead: this much silence goes first, each time the
    // device starts from empty.
    static constexpr double leadSeconds = 0.050;

    WaveOutput(HWAVEOUT wave, unsigned rate, std::size_t blockSamples)
        : wave_(wave),
          rate_(rate),
          blockSamples_(blockSamples),
          samples_(blockCount * blockSamples),
          headers_(blockCount) {
        for (std::size_t i = 0; i < blockCount; ++i) {
            WAVEHDR& header = headers_[i];
            header.lpData = reinterpret_cast<LPSTR>(samples_.data() + i * blockSamples_);
            header.dwBufferLength = static_cast<DWORD>(blockSamples_ * sizeof(std::int16_t));
            waveOutPrepareHeader(wave_, &header, sizeof header);
            header.dwFlags |= WHDR_DONE;  // free until it is first written
        }
    }

    // Throws away what the device still holds: the sounding tone is cut off.
    ~WaveOutput() override {
        waveOutReset(wave_);
        for (WAVEHDR& header : headers_) waveOutUnprepareHeader(wave_, &header, sizeof header);
        waveOutClose(wave_);
    }

    unsigned rate() const override { return rate_; }

    long write(const std::int16_t* samples, std::size_t count) override {
        if (written_ > 0 && inFlight() == 0) {
            // Every block has played: the device ran dry. It starts again from empty.
            waveOutReset(wave_);
            written_ = 0;
            return -1;
        }
        if (written_ == 0 && count > 0) {
            std::vector<std::int16_t> lead(static_cast<std::size_t>(leadSeconds * rate_), 0);
            queue(lead.data(), lead.size());
        }
        return static_cast<long>(queue(samples, count));
    }

    long unplayed() override {
        MMTIME time{};
        time.wType = TIME_SAMPLES;
        if (waveOutGetPosition(wave_, &time, sizeof time) != MMSYSERR_NOERROR) return -1;
        long played;
        if (time.wType == TIME_SAMPLES)
            played = static_cast<long>(time.u.sample);
        else if (time.wType == TIME_BYTES)
            played = static_cast<long>(time.u.cb / sizeof(std::int16_t));
        else
            return -1;
        return std::max(0L, written_ - played);
    }

private:
    // Hands samples to the free blocks in turn; gives how many they took.
    std::size_t queue(const std::int16_t* samples, std::size_t count) {
        std::size_t took = 0;
        while (took < count) {
            WAVEHDR& header = headers_[next_];
            if (!(header.dwFlags & WHDR_DONE)) break;  // the ring is full for now
            std::size_t n = std::min(count - took, blockSamples_);
            std::memcpy(header.lpData, samples + took, n * sizeof(std::int16_t));
            header.dwBufferLength = static_cast<DWORD>(n * sizeof(std::int16_t));
            header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            if (waveOutWrite(wave_, &header, sizeof header) != MMSYSERR_NOERROR) {
                header.dwFlags |= WHDR_DONE;
                break;
            }
            next_ = (next_ + 1) % blockCount;
            took += n;
            written_ += static_cast<long>(n);
        }
        return took;
    }

    std::size_t inFlight() const {
        std::size_t n = 0;
        for (const WAVEHDR& header : headers_) n += !(header.dwFlags & WHDR_DONE);
        return n;
    }

    HWAVEOUT wave_;
    unsigned rate_;
    std::size_t blockSamples_;
    std::vector<std::int16_t> samples_;
    std::vector<WAVEHDR> headers_;
    std::size_t next_ = 0;
    long written_ = 0;  // samples handed over since the device was last empty
};

}  // namespace

std::unique_ptr<AudioOutput> openWaveOutput(unsigned rate, double bufferSeconds) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = rate * 2;
    HWAVEOUT wave = nullptr;
    if (waveOutOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return nullptr;
    auto blockSamples = static_cast<std::size_t>(bufferSeconds * rate / 8);
    return std::make_unique<WaveOutput>(wave, rate, std::max<std::size_t>(blockSamples, 64));
}

}  // namespace kel
