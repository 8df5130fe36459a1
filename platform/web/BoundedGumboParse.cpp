/*
 * Bounds one gumbo parse by installing its own allocator. Each block gumbo asks for gets a header
 * that links it into a list, so held bytes are counted and the destructor frees whatever remains.
 * parse() sets the deadline and a setjmp point. allocate() checks the byte budget, the shared
 * stopping flag and, every 256 blocks, the clock. On any failure leave() records a reason and
 * longjmps back, so parse() returns null.
 */
#include "platform/web/BoundedGumboParse.hpp"

#include <cstdlib>
#include <new>

namespace platform {

std::atomic<bool> BoundedGumboParse::stopping_{false};

namespace {
// The clock is read once every so many blocks: gumbo asks for one per
// token at least, so the deadline is seen within microseconds.
constexpr unsigned kBlocksPerClockRead = 256;
}  // namespace

BoundedGumboParse::BoundedGumboParse(std::size_t maxBytes, std::chrono::steady_clock::duration maxTime)
    : options_(kGumboDefaultOptions), maxBytes_(maxBytes), maxTime_(maxTime) {
    options_.allocator = &BoundedGumboParse::allocate;
    options_.deallocator = &BoundedGumboParse::deallocate;
    options_.userdata = this;
    options_.max_errors = 0;
}

BoundedGumboParse::~BoundedGumboParse() {
    while (blocks_) {
        Block* next = blocks_->next;
        std::free(blocks_);
        blocks_ = next;
    }
}

GumboOutput* BoundedGumboParse::parse(std::string_view html) {
    deadline_ = std::chrono::steady_clock::now() + maxTime_;
    // Nothing with a destructor lives between here and gumbo's allocations.
    if (setjmp(escape_) != 0) return nullptr;
    return gumbo_parse_with_options(&options_, html.data(), html.size());
}

void BoundedGumboParse::setStopping(bool stopping) { stopping_ = stopping; }

void BoundedGumboParse::leave(const char* why) {
    reason_ = why;
    std::longjmp(escape_, 1);
}

void* BoundedGumboParse::allocate(void* userdata, std::size_t size) {
    auto* self = static_cast<BoundedGumboParse*>(userdata);
    // The check against size alone comes first so held_ + size cannot overflow: with maxBytes_
    // 100, held_ 90 and size 20, 90 > 80 fails.
    if (size > self->maxBytes_ || self->held_ > self->maxBytes_ - size) self->leave("needs more memory than a page may");
    if (stopping_.load(std::memory_order_relaxed)) self->leave("was given up at exit");
    if (++self->sinceClock_ >= kBlocksPerClockRead) {
        self->sinceClock_ = 0;
        if (std::chrono::steady_clock::now() > self->deadline_) self->leave("takes longer to read than a page may");
    }
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (!block) self->leave("needs more memory than there is");
    block->prev = nullptr;
    block->next = self->blocks_;
    block->size = size;
    if (self->blocks_) self->blocks_->prev = block;
    self->blocks_ = block;
    self->held_ += size;
    if (self->held_ > self->peak_) self->peak_ = self->held_;
    // Gumbo gets the memory just past the header; alignas(max_align_t) on Block keeps that address
    // aligned.
    return block + 1;
}

void BoundedGumboParse::deallocate(void* userdata, void* ptr) {
    if (!ptr) return;
    auto* self = static_cast<BoundedGumboParse*>(userdata);
    // Steps back from gumbo's pointer to the header allocate() placed before it.
    Block* block = static_cast<Block*>(ptr) - 1;
    if (block->prev) block->prev->next = block->next;
    else self->blocks_ = block->next;
    if (block->next) block->next->prev = block->prev;
    self->held_ -= block->size;
    std::free(block);
}

}  // namespace platform
