#include "core/models/ListFetcher.hpp"

#include "core/net/APIClient.hpp"
#include "core/net/ApiReply.hpp"

namespace listfetch {

void send(const Declaration& declaration, const platform::Dictionary& params,
          std::function<void(const Outcome&)> done) {
    auto shared = std::make_shared<std::function<void(const Outcome&)>>(std::move(done));
    const bool givesPosition = declaration.givesPosition;
    APIClient::sharedClient().GET(
        declaration.path, params,
        [shared, givesPosition](const platform::RequestOperation&, const nlohmann::json& json) {
            ApiReply reply(json);
            Outcome outcome;
            if (!reply.isSuccess()) {
                outcome.error = reply.error();
            } else if (const auto* data = reply.dataArray(); data && !data->empty()) {
                outcome.elements = data;
                if (givesPosition) outcome.position = ListPosition{reply.row().value_or(0), reply.section().value_or(0)};
            }
            (*shared)(outcome);
        },
        [shared](const platform::RequestOperation&, const platform::Error& error) {
            Outcome outcome;
            outcome.error = error;
            (*shared)(outcome);
        });
}

}  // namespace listfetch
