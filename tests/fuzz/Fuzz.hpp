#pragma once
// A small deterministic mutational fuzzer. Every target starts from a seed
// corpus (real replies, pages, files) plus the inputs kept under
// tests/fuzz/corpus/<target>/ (those that once found a fault, replayed
// first on every run), then feeds mutated inputs to the target until its
// time budget is spent. Input number i depends only on the seed and i, so
// a failure repeats with the same seed.
//
//   MATCHDAY_FUZZ_SECONDS  budget per target (default 3)
//   MATCHDAY_FUZZ_SEED     the starting number (default 22)
//   MATCHDAY_FUZZ_RUNS     stop after this many inputs (default: no limit)
//   MATCHDAY_FUZZ_INPUT    run only this one file (a saved failure)
// When a sanitizer stops the process, the input that did it is written to
// fuzz-failure-<target>-<number>.bin in the working folder.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fuzz {

class Mutator {
public:
    Mutator(std::uint64_t seed, std::vector<std::string> tokens);
    // One mutated input made from `base` (and sometimes a part of `other`).
    std::string mutate(const std::string& base, const std::string& other);
    std::mt19937_64& rng() { return rng_; }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::size_t(rng_() % n); }

private:
    std::mt19937_64 rng_;
    std::vector<std::string> tokens_;
};

struct Target {
    std::string name;
    std::vector<std::string> seeds;
    std::vector<std::string> tokens;  // fragments of the input's grammar
    std::function<void(const std::string&)> run;
    std::size_t maxLength = 64 * 1024;
};

struct Outcome {
    std::uint64_t inputs = 0;     // mutated inputs run
    std::uint64_t kept = 0;       // corpus inputs replayed
};

// Runs the corpus, then mutated inputs within the budget. Prints the counts.
Outcome run(const Target& target);

// The files of tests/fuzz/corpus/<name>/, sorted by name.
std::vector<std::string> keptInputs(const std::string& name);
std::string readFile(const std::string& path);

}  // namespace fuzz
