/*
 * Keeps the network switch and a count of its moves in atomics, and a mutex-guarded list of ports
 * the app's own servers listen on. refuses() combines them: while the switch is off, only a
 * loopback URL whose port is in the list passes.
 */
#include "platform/net/NetworkGate.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::mutex& portsMutex() {
    static std::mutex m;
    return m;
}

std::vector<std::uint16_t>& ownPorts() {
    // Duplicates are allowed; removeOwnPort erases one match.
    static std::vector<std::uint16_t> ports;  // one entry per running server
    return ports;
}

}  // namespace

std::atomic<bool> NetworkGate::off_{false};
std::atomic<std::uint64_t> NetworkGate::generation_{0};

void NetworkGate::setOff(bool off) {
    // exchange returns the old value, so generation_ rises only on a real change; setting off
    // twice does not make loops scan again.
    if (off_.exchange(off) != off) ++generation_;
}

bool NetworkGate::refuses(const std::string& url) { return isOff() && !isOwnServer(url); }

bool NetworkGate::isOwnServer(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    bool own = false;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        std::string h = host;
        bool loopback = h == "127.0.0.1" || h == "localhost" || h == "[::1]";
        long number = std::strtol(port, nullptr, 10);
        std::lock_guard lock(portsMutex());
        auto& ports = ownPorts();
        own = loopback && std::find(ports.begin(), ports.end(), number) != ports.end();
    }
    // curl_free accepts null, so this cleanup runs whether or not parsing succeeded.
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return own;
}

void NetworkGate::addOwnPort(std::uint16_t port) {
    std::lock_guard lock(portsMutex());
    ownPorts().push_back(port);
}

void NetworkGate::removeOwnPort(std::uint16_t port) {
    std::lock_guard lock(portsMutex());
    auto& ports = ownPorts();
    if (auto it = std::find(ports.begin(), ports.end(), port); it != ports.end()) ports.erase(it);
}

}  // namespace platform
