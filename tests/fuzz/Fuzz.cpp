/*
 * Implements the fuzzer: run replays the seed and kept corpus, then repeatedly picks two corpus
 * entries, mutates the first with Mutator and feeds the result to the target until the time or run
 * limit. Before each call to the target, feed records the input and its number in globals. If the
 * process dies inside the target, the sanitizer death callback can then write that input to disk.
 * Mutated inputs are numbered after the corpus ones, so a saved file name identifies one input of
 * the run.
 */
#include "tests/fuzz/Fuzz.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

// Declared weak, so its address is null when no sanitizer runtime provides it; run checks this
// before registering.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace fuzz {
namespace {

const std::vector<std::string> kCommonTokens = {
    "\x00", "\xff", "\xc3", "\xe4\xb8", "\"", "\\", "\\u0000", "\\ud800", "{", "}", "[", "]", ",", ":", "null",
    "true", "false", "0", "-1", "-0", "1e308", "-1e308", "1e-400", "9223372036854775807",
    "-9223372036854775808", "18446744073709551616", "4294967296", "2147483648", "NaN", "%", "%00", "%zz",
    "%2e%2e%2f", "../", "..", "/", "//", "\r\n", "\n", " ", "\t", "<", ">", "&", "&#0;", "&#x110000;", "'",
    "http://", "https://", "file:///etc/passwd", "javascript:", "#", "?", "=", ";", "!@#",
    std::string(300, '['), std::string(2000, 'a'), std::string(4096, '<')};

std::string gCurrentTarget;
const std::string* gCurrentInput = nullptr;
std::uint64_t gCurrentNumber = 0;

void saveCurrentInput() {
    // Nothing is saved when the process dies outside a target call, because feed clears the
    // pointer after each call.
    if (!gCurrentInput) return;
    std::string path = "fuzz-failure-" + gCurrentTarget + "-" + std::to_string(gCurrentNumber) + ".bin";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(gCurrentInput->data(), 1, gCurrentInput->size(), f);
        std::fclose(f);
        std::fprintf(stderr, "fuzz: input %llu of %s saved to %s\n", (unsigned long long)gCurrentNumber,
                     gCurrentTarget.c_str(), path.c_str());
    }
}

std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    // Unset or empty gives the fallback. Text that is not a number gives 0 from strtoull, e.g.
    // MATCHDAY_FUZZ_RUNS=abc allows no mutated inputs.
    if (!v || !*v) return fallback;
    return std::strtoull(v, nullptr, 10);
}

std::uint64_t nameHash(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    // Each byte is xored in and the result multiplied, so targets sharing one seed still get
    // different random streams.
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> keptInputs(const std::string& name) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error_code overload leaves the list empty for a missing folder instead of throwing.
    for (auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MATCHDAY_FUZZ_CORPUS_DIR) / name, ec)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // Sorting fixes the replay order, which directory iteration does not.
    std::sort(files.begin(), files.end());
    std::vector<std::string> inputs;
    for (auto& f : files) inputs.push_back(readFile(f.string()));
    return inputs;
}

Mutator::Mutator(std::uint64_t seed, std::vector<std::string> tokens) : rng_(seed), tokens_(std::move(tokens)) {
    // The common tokens follow the target's own, so the list is never empty and picking an index
    // always finds a token.
    tokens_.insert(tokens_.end(), kCommonTokens.begin(), kCommonTokens.end());
}

std::string Mutator::mutate(const std::string& base, const std::string& other) {
    std::string s = base;
    const std::size_t steps = 1 + below(4);
    for (std::size_t step = 0; step < steps; ++step) {
        // Used by the insert and splice cases; the other cases choose their own position.
        const std::size_t at = below(s.size() + 1);
        // Cases 2 and 3 both insert, making a token insert twice as likely as any other change.
        switch (below(9)) {
            case 0:  // flip a bit
                if (!s.empty()) s[below(s.size())] ^= char(1u << below(8));
                break;
            case 1:  // a random byte
                if (!s.empty()) s[below(s.size())] = char(rng_());
                break;
            case 2:  // insert a token
            case 3:
                s.insert(at, tokens_[below(tokens_.size())]);
                break;
            case 4: {  // delete a range
                if (s.empty()) break;
                std::size_t from = below(s.size());
                // The length runs from 1 to min(remaining, 64); e.g. with size 10 and from 7, it
                // erases 1 to 3 bytes.
                s.erase(from, 1 + below(std::min<std::size_t>(s.size() - from, 64)));
                break;
            }
            case 5: {  // duplicate a range
                if (s.empty()) break;
                std::size_t from = below(s.size());
                std::size_t len = 1 + below(std::min<std::size_t>(s.size() - from, 256));
                std::string part = s.substr(from, len);
                s.insert(below(s.size() + 1), part);
                break;
            }
            case 6: {  // splice with another input
                if (other.empty()) break;
                std::size_t cut = below(other.size());
                // Keeps s up to `at`, then appends `other` from `cut`, so the length can grow or
                // shrink.
                s = s.substr(0, at) + other.substr(cut);
                break;
            }
            case 7:  // truncate
                s.resize(below(s.size() + 1));
                break;
            case 8: {  // replace a token with another
                if (s.empty()) break;
                std::size_t from = below(s.size());
                // Replaces 1 to 8 bytes, clipped at the end of s, with a token.
                s.replace(from, std::min<std::size_t>(s.size() - from, 1 + below(8)), tokens_[below(tokens_.size())]);
                break;
            }
        }
    }
    return s;
}

Outcome run(const Target& target) {
    Outcome outcome;
    gCurrentTarget = target.name;
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(&saveCurrentInput);

    auto feed = [&](const std::string& input, std::uint64_t number) {
        gCurrentInput = &input;
        gCurrentNumber = number;
        target.run(input);
        gCurrentInput = nullptr;
    };

    if (const char* one = std::getenv("MATCHDAY_FUZZ_INPUT"); one && *one) {
        // In single-file mode the input is numbered 0 and both counts stay zero.
        feed(readFile(one), 0);
        return outcome;
    }

    std::vector<std::string> corpus = target.seeds;
    for (auto& kept : keptInputs(target.name)) corpus.push_back(std::move(kept));
    for (const auto& input : corpus) {
        feed(input, outcome.kept);
        ++outcome.kept;
    }
    // An empty string keeps the corpus picks below valid when there are no seeds or kept files.
    if (corpus.empty()) corpus.push_back("");

    const std::uint64_t seed = envNumber("MATCHDAY_FUZZ_SEED", 22);
    const double seconds = double(envNumber("MATCHDAY_FUZZ_SECONDS", 3));
    const std::uint64_t maxRuns = envNumber("MATCHDAY_FUZZ_RUNS", ~0ull);
    Mutator mutator(seed ^ nameHash(target.name), target.tokens);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (outcome.inputs < maxRuns && std::chrono::steady_clock::now() < deadline) {
        const std::string& base = corpus[mutator.below(corpus.size())];
        const std::string& other = corpus[mutator.below(corpus.size())];
        std::string input = mutator.mutate(base, other);
        // Inputs longer than maxLength are cut to it.
        if (input.size() > target.maxLength) input.resize(target.maxLength);
        feed(input, outcome.kept + outcome.inputs);
        ++outcome.inputs;
    }
    std::cout << "fuzz " << target.name << ": " << outcome.kept << " corpus inputs, " << outcome.inputs
              << " mutated inputs (seed " << seed << ")" << std::endl;
    return outcome;
}

}  // namespace fuzz
