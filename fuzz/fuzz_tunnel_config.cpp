// The tunnel configuration edit: a connect reply's payload, decoded as the
// backend client decodes it, made the safe form the privileged tunnel
// service is given. The safe form is a fixed point (a second edit changes
// nothing and removes nothing), and every member of it is in the schema of
// the tunnel configuration at its place.

#include "fuzz_support.h"

#include "core/bounded_json.h"
#include "engine/start_request.h"
#include "engine/tunnel_config_schema.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

NORVA_FUZZ_TARGET(tunnel_config)
{
    using namespace norva;
    fuzz::ensureApplication();
    const OrderedJson payload = parseJsonBounded(std::string_view(reinterpret_cast<const char *>(data), size));
    if (payload.is_discarded())
        return 0;
    const TunnelConfigTrust trust; // no rule-set folder: no local rule-set is trusted
    QStringList removed;
    const OrderedJson edited = editTunnelConfiguration(payload, true, trust, &removed);
    if (!tunnelschema::firstMemberOutsideSchema(edited).isEmpty())
        fuzz::fail("a member of the safe form is not in the schema at its place");
    const std::string text = edited.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    QStringList removedAgain;
    const OrderedJson again = editTunnelConfiguration(OrderedJson{{"configuration", edited}}, true, trust,
                                                      &removedAgain);
    if (!removedAgain.isEmpty())
        fuzz::fail("a second edit removes more");
    if (again.dump(-1, ' ', false, OrderedJson::error_handler_t::replace) != text)
        fuzz::fail("a second edit changes the safe form");
    return 0;
}
