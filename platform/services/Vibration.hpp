#pragma once
#include <cstdint>
#include <vector>

namespace platform {

// System sounds; the vibration is the sound 4095 (0xFFF).
class Vibration {
public:
    static constexpr std::uint32_t kSystemSoundVibrate = 4095;

    static Vibration& shared();
    void playSystemSound(std::uint32_t soundId) { played_.push_back(soundId); }
    // Every sound played since the last reset, in order.
    const std::vector<std::uint32_t>& played() const { return played_; }

private:
    std::vector<std::uint32_t> played_;
};

}  // namespace platform
