// The backend's server location list: the reply body decoded as JSON and
// parsed by parseLocationList, then the stored choice resolved against it.

#include "fuzz_support.h"

#include "core/bounded_json.h"
#include "engine/server_locations.h"

#include <cstddef>
#include <cstdint>

NORVA_FUZZ_TARGET(location_list)
{
    using namespace norva;
    fuzz::ensureApplication();
    // Decoded the way the API client decodes every reply.
    const OrderedJson json = parseJsonBounded(std::string_view(reinterpret_cast<const char *>(data), size));
    if (json.is_discarded())
        return 0;
    ServerLocationList list;
    try {
        list = parseLocationList(json);
    } catch (const LocationFormatError &) {
        return 0;
    }
    const std::optional<SelectedServer> best = bestServerDefault(list);
    if (list.isEmpty() != !best.has_value())
        fuzz::fail("a non-empty list has no default server (or an empty one has)");
    for (const ServerLocation &location : list) {
        OrderedJson stored = OrderedJson::object();
        stored["locationId"] = location.id;
        if (!resolveSavedServer(stored, &list))
            fuzz::fail("a stored choice of a listed location did not resolve");
    }
    (void)effectiveSelection(&list, std::nullopt);
    return 0;
}
