// A relay image: the document hidden in a PNG's pixels, extracted the way
// the endpoint actualizer does for image relays, then decoded as a document.

#include "fuzz_support.h"

#include "backend/endpoint_actualizer.h"
#include "backend/relay_image.h"

#include <cstddef>
#include <cstdint>

NORVA_FUZZ_TARGET(relay_image)
{
    using namespace norva;
    fuzz::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QString> payload = extractImagePayload(bytes);
    if (payload) {
        if (payload->isEmpty())
            fuzz::fail("an image announced an empty payload but one was returned");
        (void)parseDocument(*payload);
    }
    return 0;
}
