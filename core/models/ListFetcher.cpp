#include "core/models/ListFetcher.hpp"

#include "core/net/APIClient.hpp"
#include "core/net/ApiReply.hpp"

namespace listfetch {

Outcome readReply(const nlohmann::json& json, bool givesPosition) {
    Outcome outcome;
    // ApiReply keeps copies of what it is given; a long list would be copied
    // twice over, so it reads the envelope without a list "data", and the
    // list is read where it lies.
    nlohmann::json envelope = nlohmann::json::object();
    const nlohmann::json* list = nullptr;
    if (json.is_object()) {
        for (const char* key : {"status", "row", "section"}) {
            if (auto it = json.find(key); it != json.end()) envelope[key] = *it;
        }
        if (auto it = json.find("data"); it != json.end()) {
            if (it->is_array()) {
                list = &*it;
            } else {
                envelope["data"] = *it;
            }
        }
    }
    ApiReply reply(envelope);
    if (!reply.isSuccess()) {
        outcome.error = list ? ApiReply(json).error() : reply.error();
    } else if (list && !list->empty()) {
        outcome.elements = list;
        if (givesPosition) outcome.position = ListPosition{reply.row().value_or(0), reply.section().value_or(0)};
    }
    return outcome;
}

void send(const Declaration& declaration, const platform::Dictionary& params,
          std::function<void(const Outcome&)> done) {
    auto shared = std::make_shared<std::function<void(const Outcome&)>>(std::move(done));
    const bool givesPosition = declaration.givesPosition;
    APIClient::sharedClient().GET(
        declaration.path, params,
        [shared, givesPosition](const platform::RequestOperation&, const nlohmann::json& json) {
            (*shared)(readReply(json, givesPosition));
        },
        [shared](const platform::RequestOperation&, const platform::Error& error) {
            Outcome outcome;
            outcome.error = error;
            (*shared)(outcome);
        });
}

}  // namespace listfetch
