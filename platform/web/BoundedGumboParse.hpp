#pragma once
#include <gumbo.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// One gumbo parse whose memory and time are bounded. gumbo allocates
// through this object, which counts every block it holds; past the memory
// budget, past the deadline, or once parses are being stopped (at exit),
// the parse is left where it is (a longjmp out of gumbo's C code, which
// holds nothing but our blocks) and fails. gumbo records no parse errors:
// a hostile page would otherwise make one per byte, each with a copy of
// the open elements. Every block goes with this object, the output too.
// Use on one thread; one parse per object.
class BoundedGumboParse {
public:
    BoundedGumboParse(std::size_t maxBytes, std::chrono::steady_clock::duration maxTime);
    ~BoundedGumboParse();
    BoundedGumboParse(const BoundedGumboParse&) = delete;
    BoundedGumboParse& operator=(const BoundedGumboParse&) = delete;

    // The parsed page, valid while this object lives; null when the parse
    // passed a bound (reason() says which).
    GumboOutput* parse(std::string_view html);
    const std::string& reason() const { return reason_; }
    // The most gumbo held at once, in bytes asked for.
    std::size_t peakBytes() const { return peak_; }

    // While set, every parse running or started fails at its next block.
    static void setStopping(bool stopping);

private:
    struct alignas(std::max_align_t) Block {
        Block* prev;
        Block* next;
        std::size_t size;
    };
    static void* allocate(void* self, std::size_t size);
    static void deallocate(void* self, void* ptr);
    [[noreturn]] void leave(const char* why);

    GumboOptions options_;
    std::jmp_buf escape_;
    Block* blocks_ = nullptr;
    std::size_t held_ = 0;
    std::size_t peak_ = 0;
    std::size_t maxBytes_;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::steady_clock::duration maxTime_;
    unsigned sinceClock_ = 0;
    std::string reason_;
    static std::atomic<bool> stopping_;
};

}  // namespace platform
