#pragma once
// A link opener that records what it would have opened instead of starting
// an application. `refuse` makes canOpen() say no; `fail` makes open() throw.

#include "platform/link_opener.h"

#include <QList>
#include <QUrl>

namespace norva::test {

class RecordingLinkOpener : public platform::LinkOpener {
public:
    bool canOpen(const QUrl &url) const override
    {
        asked.append(url);
        return !refuse;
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
    bool fail = false;
};

} // namespace norva::test
