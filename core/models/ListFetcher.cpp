/*
 * Sends a list request and reduces its reply to an Outcome. send issues the GET through the shared
 * APIClient, and both its success and failure callbacks end in the same completion; the success
 * callback first passes the reply through readReply. The completion is held in a shared_ptr so the
 * two callbacks share one copy.
 */
#include "core/models/ListFetcher.hpp"

#include "core/net/APIClient.hpp"
#include "core/net/ApiReply.hpp"

namespace listfetch {

Outcome readReply(const nlohmann::json& json, bool givesPosition) {
    Outcome outcome;
    ApiReply reply(json);
    const nlohmann::json* list = reply.dataArray();
    if (!reply.isSuccess()) {
        outcome.error = reply.error();
    } else if (list && !list->empty()) {
        outcome.elements = list;
        // A missing "row" or "section" reads as 0, so a reply with only "row": 3 gives {3, 0}.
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
