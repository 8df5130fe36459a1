// The image loader as the lists use it: N thumbnail addresses
// <base>thumb-<i>.jpg asked for by image views, every picture fetched,
// decoded, kept and answered on the main loop. bench/image_loader_vs_curl.sh
// runs it against curl on the same nginx in the same run:
//   bench_ImageLoaderBench --base URL --count N --home DIR [--curl]
//     all N asked at once; with an empty DIR they come from the network
//     (cold), with the DIR of an earlier run from its disk cache (warm).
//     Prints "<seconds> <failures>". With --curl the same fetches are made
//     by bare libcurl (one multi handle, the bodies dropped); with
//     --curl-decode DIR libcurl keeps each body, decodes it with
//     libjpeg-turbo and writes it to DIR, the work the loader does cold.
//   bench_ImageLoaderBench --base URL --count N --home DIR --scroll [--memory-limit BYTES]
//     a screenful of 12 views shows the N pictures a screenful at a time,
//     as a list scrolled to its end does. Prints "<peak RSS MiB> <memory
//     cache MiB> <failures>".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <turbojpeg.h>

#include <fstream>
#include <map>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/services/ImageCache.hpp"
#include "platform/services/ImageLoader.hpp"
#include "platform/ui/ImageView.hpp"

namespace {

using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::View;

std::string address(const std::string& base, int i) { return base + "thumb-" + std::to_string(i) + ".jpg"; }

void installHome(const std::string& home) {
    platform::Environment env = platform::Environment::defaults();
    env.home = home;
    platform::Environment::install(env);
    platform::ImageLoader::shared().install();
}

bool shows(const ImageView& view) { return view.image && view.image->pixels; }

int runLoader(const std::string& base, int count, const std::string& home) {
    installHome(home);
    auto& loop = platform::RunLoop::main();
    std::vector<std::shared_ptr<ImageView>> views;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        views.push_back(View::make<ImageView>());
        views.back()->setImageWithURL(address(base, i), Image::named("btn_scteenbackground"));
    }
    loop.runUntil([&] { return platform::ImageLoader::shared().pendingCount() == 0; }, 600);
    loop.runUntil([] { return true; }, 1);  // answers from memory come on the next turn
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int failures = 0;
    for (auto& v : views) failures += shows(*v) ? 0 : 1;
    std::printf("%.4f %d\n", seconds, failures);
    return 0;
}

int runScroll(const std::string& base, int count, const std::string& home, long long memoryLimit) {
    installHome(home);
    if (memoryLimit >= 0) platform::ImageCache::shared().setMemoryLimit(std::size_t(memoryLimit));
    auto& loop = platform::RunLoop::main();
    constexpr int kScreenful = 12;
    std::vector<std::shared_ptr<ImageView>> rows;
    for (int i = 0; i < kScreenful; ++i) rows.push_back(View::make<ImageView>());
    int failures = 0;
    for (int first = 0; first < count; first += kScreenful) {
        for (int i = 0; i < kScreenful && first + i < count; ++i)
            rows[i]->setImageWithURL(address(base, first + i), Image::named("btn_scteenbackground"));
        loop.runUntil([&] { return platform::ImageLoader::shared().pendingCount() == 0; }, 120);
        loop.runUntil([] { return true; }, 1);
        for (int i = 0; i < kScreenful && first + i < count; ++i) failures += shows(*rows[i]) ? 0 : 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.1f %.1f %d\n", usage.ru_maxrss / 1024.0,
                platform::ImageCache::shared().memoryBytes() / 1024.0 / 1024.0, failures);
    return 0;
}

size_t dropBody(char*, size_t size, size_t count, void*) { return size * count; }

size_t keepBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Decodes a JPEG body to RGBA and writes the body to dir; false when either fails.
bool decodeAndWrite(tjhandle tj, const std::string& body, const std::string& dir, int i) {
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    if (tjDecompressHeader3(tj, bytes, body.size(), &width, &height, &subsampling, &colorspace) != 0) return false;
    std::vector<unsigned char> pixels(std::size_t(width) * height * 4);
    if (tjDecompress2(tj, bytes, body.size(), pixels.data(), width, 0, height, TJPF_RGBA, 0) != 0) return false;
    std::ofstream out(dir + "/" + std::to_string(i) + ".jpg", std::ios::binary);
    out.write(body.data(), std::streamsize(body.size()));
    return bool(out.flush());
}

// With decodeDir empty the bodies are dropped; else each is decoded and written there.
int runCurl(const std::string& base, int count, const std::string& decodeDir) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* multi = curl_multi_init();
    tjhandle tj = tjInitDecompress();
    std::map<CURL*, std::pair<int, std::string>> bodies;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, address(base, i).c_str());
        if (decodeDir.empty()) {
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &dropBody);
        } else {
            auto& body = bodies[easy];
            body.first = i;
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keepBody);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body.second);
        }
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_multi_add_handle(multi, easy);
    }
    int done = 0, failures = 0;
    while (done < count) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            long status = 0;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            if (msg->data.result != CURLE_OK || status != 200) {
                ++failures;
            } else if (!decodeDir.empty()) {
                auto& body = bodies[msg->easy_handle];
                if (!decodeAndWrite(tj, body.second, decodeDir, body.first)) ++failures;
                std::string().swap(body.second);
            }
            ++done;
            curl_multi_remove_handle(multi, msg->easy_handle);
            curl_easy_cleanup(msg->easy_handle);
        }
        if (done < count) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.4f %d\n", seconds, failures);
    curl_multi_cleanup(multi);
    tjDestroy(tj);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string base, home, decodeDir;
    int count = 200;
    bool curl = false, scroll = false;
    long long memoryLimit = -1;
    for (int i = 1; i < argc; ++i) {
        bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--curl") == 0) curl = true;
        else if (more && std::strcmp(argv[i], "--curl-decode") == 0) curl = true, decodeDir = argv[++i];
        else if (std::strcmp(argv[i], "--scroll") == 0) scroll = true;
        else if (more && std::strcmp(argv[i], "--base") == 0) base = argv[++i];
        else if (more && std::strcmp(argv[i], "--home") == 0) home = argv[++i];
        else if (more && std::strcmp(argv[i], "--count") == 0) count = std::atoi(argv[++i]);
        else if (more && std::strcmp(argv[i], "--memory-limit") == 0) memoryLimit = std::atoll(argv[++i]);
        else base.clear(), i = argc;
    }
    if (base.empty() || (!curl && home.empty())) {
        std::cerr << "usage: bench_ImageLoaderBench --base URL --count N (--curl | --curl-decode DIR | --home DIR [--scroll "
                     "[--memory-limit BYTES]])\n";
        return 2;
    }
    if (curl) return runCurl(base, count, decodeDir);
    return scroll ? runScroll(base, count, home, memoryLimit) : runLoader(base, count, home);
}
