#pragma once
// A link opener that records what it would have opened instead of starting
// an application. `refuse` makes canOpen() say no (`openable`, when set,
// decides per link instead); `fail` makes open() throw.

#include "platform/link_opener.h"

#include <QList>
#include <QUrl>

#include <functional>

namespace norva::fakes {

class RecordingLinkOpener : public platform::LinkOpener {
public:
    bool canOpen(const QUrl &url) const override
    {
        asked.append(url);
        return openable ? openable(url) : !refuse;
    }

    void open(const QUrl &url) override
    {
        if (fail)
            throw platform::LinkOpenError("open failed");
        opened.append(url);
    }

    mutable QList<QUrl> asked;
    QList<QUrl> opened;
    bool refuse = false;
    std::function<bool(const QUrl &)> openable;
    bool fail = false;
};

} // namespace norva::fakes
