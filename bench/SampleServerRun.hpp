#pragma once
// The sample server (its program, in a process of its own as users run it)
// on 127.0.0.1 for the benchmarks that need its replies: from the sample
// data folder, or from a copy of it with some files replaced. Fetches go
// through one libcurl handle, so the connection stays open between them.
#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace benchsupport {

class SampleServerRun {
public:
    // `replaced` maps a file name of the data folder to the text it holds here.
    explicit SampleServerRun(const std::map<std::string, std::string>& replaced = {}) {
        namespace fs = std::filesystem;
        std::string dataDir = MATCHDAY_SAMPLE_DATA_DIR;
        if (!replaced.empty()) {
            dir_ = fs::temp_directory_path() / ("matchday-sample-bench-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
            fs::create_directories(dir_);
            for (const auto& entry : fs::directory_iterator(dataDir)) {
                if (!replaced.count(entry.path().filename().string()))
                    fs::create_symlink(entry.path(), dir_ / entry.path().filename());
            }
            for (const auto& [name, text] : replaced) std::ofstream(dir_ / name, std::ios::binary) << text;
            dataDir = dir_.string();
        }
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("no pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(MATCHDAY_SAMPLE_SERVER, MATCHDAY_SAMPLE_SERVER, "--port", "0", "--data", dataDir.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // Its first line is its address; the request lines after it are drained.
        output_ = fdopen(out[0], "r");
        char line[256] = {};
        if (!output_ || !std::fgets(line, sizeof line, output_)) throw std::runtime_error("the sample server did not start");
        base_ = line;
        while (!base_.empty() && (base_.back() == '\n' || base_.back() == '/')) base_.pop_back();
        drain_ = fork();
        if (drain_ == 0) {
            char buf[4096];
            while (std::fread(buf, 1, sizeof buf, output_) > 0) {
            }
            _exit(0);
        }
        curl_ = curl_easy_init();
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &SampleServerRun::append);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    }
    ~SampleServerRun() {
        curl_easy_cleanup(curl_);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        waitpid(drain_, nullptr, 0);
        std::fclose(output_);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // "http://127.0.0.1:PORT" (no slash at the end).
    const std::string& base() const { return base_; }

    // The body of a GET, or "" when it failed.
    std::string get(const std::string& pathAndQuery) {
        // Sized as the last reply, so a client that grows its buffer
        // reply after reply is not what a benchmark of the server times.
        std::string body;
        body.reserve(lastSize_);
        std::string url = base_ + pathAndQuery;
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
        long status = 0;
        if (curl_easy_perform(curl_) != CURLE_OK) return {};
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        lastSize_ = body.size();
        return status == 200 ? body : std::string();
    }

private:
    static size_t append(char* data, size_t size, size_t count, void* body) {
        static_cast<std::string*>(body)->append(data, size * count);
        return size * count;
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1, drain_ = -1;
    std::FILE* output_ = nullptr;
    std::string base_;
    CURL* curl_ = nullptr;
    std::size_t lastSize_ = 0;
};

}  // namespace benchsupport
