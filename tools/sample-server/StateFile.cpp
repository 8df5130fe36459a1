#include "tools/sample-server/StateFile.hpp"

#include "platform/foundation/Files.hpp"

namespace sampleserver {

std::optional<nlohmann::json> StateFile::read(std::string& error) const {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return nlohmann::json::object();
    const auto size = std::filesystem::file_size(path_, ec);
    if (ec) {
        error = path_.string() + ": cannot read the state file (" + ec.message() + ")";
        return std::nullopt;
    }
    if (size > kMaxBytes) {
        error = path_.string() + ": the state file is larger than " + std::to_string(kMaxBytes >> 20) + " MiB";
        return std::nullopt;
    }
    platform::Error failure;
    auto bytes = platform::files::readAll(path_, &failure);
    if (!bytes) {
        error = path_.string() + ": cannot read the state file (" + failure.description + ")";
        return std::nullopt;
    }
    auto state = nlohmann::json::parse(*bytes, nullptr, false);
    if (!state.is_object()) {
        error = path_.string() + ": not a state file of this server (expected one JSON object); "
                                 "move it away to start afresh";
        return std::nullopt;
    }
    return state;
}

bool StateFile::write(const nlohmann::json& state, std::string& error) const {
    platform::Error failure;
    if (platform::files::writeAtomically(path_, state.dump(1, ' ', false, nlohmann::json::error_handler_t::replace),
                                         &failure))
        return true;
    error = failure.description;
    return false;
}

}  // namespace sampleserver
