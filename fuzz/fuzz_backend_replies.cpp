// Backend replies: the body decoded as the API client does (JSON, else kept
// as a JSON text; JSON nested too deeply refused), the envelope removed by
// unwrapResponse, then read by each reply reader of the connection, profile
// and Telegram log-in calls. Each either reads or throws its documented error.

#include "fuzz_support.h"

#include "backend/api_client.h"
#include "backend/endpoints.h"
#include "backend/failures.h"
#include "core/bounded_json.h"

#include <cstddef>
#include <cstdint>

namespace {

template<typename Reader>
void readAs(const norva::OrderedJson &payload)
{
    try {
        (void)Reader::fromJson(payload);
    } catch (const norva::ReplyFormatError &) {
    }
}

} // namespace

NORVA_FUZZ_TARGET(backend_replies)
{
    using namespace norva;
    fuzz::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ApiResponse response;
    response.status = 200;
    response.bodySize = bytes.size();
    if (!bytes.trimmed().isEmpty()) {
        JsonReadError error = JsonReadError::none;
        response.data = parseJsonBounded(bytes, &error);
        if (error == JsonReadError::tooDeep)
            return 0; // the client fails the request
        if (response.data.is_discarded())
            response.data = OrderedJson(bytes.toStdString());
    }
    OrderedJson payload;
    try {
        payload = unwrapResponse(std::move(response)).data;
    } catch (const HttpTransportError &) {
        return 0;
    }
    readAs<ZorudirResponse>(payload);
    readAs<SubscriptionProfile>(payload);
    readAs<TelegramAuthStart>(payload);
    readAs<TelegramAuthResult>(payload);
    return 0;
}
