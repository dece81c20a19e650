// The remote-configuration document as a relay serves it ("plain" relays):
// the body as text, decoded the way the endpoint actualizer does, then the
// effective configuration built from it. A document that reads must survive
// a round trip through its stored form unchanged.

#include "fuzz_support.h"

#include "backend/endpoint_actualizer.h"
#include "backend/remote_config.h"
#include "core/app_config.h"

#include <cstddef>
#include <cstdint>

NORVA_FUZZ_TARGET(remote_config)
{
    using namespace norva;
    fuzz::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<RemoteConfigDocument> document = parseDocument(QString::fromUtf8(bytes));
    if (!document)
        return 0;
    RemoteConfigDocument again;
    try {
        again = RemoteConfigDocument::fromJson(document->toJson());
    } catch (const RemoteConfigFormatError &) {
        fuzz::fail("the stored form of a document does not read back");
    }
    if (!(again == *document))
        fuzz::fail("the stored form of a document reads back different");
    static const AppConfig config = builtInAppConfig();
    const RemoteConfig effective = buildRemoteConfig({}, config, document);
    if (effective.apiHost.isEmpty() || effective.apiBaseUrl.isEmpty())
        fuzz::fail("the effective configuration has no API host");
    return 0;
}
