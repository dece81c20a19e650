#pragma once
// A thread of its own for a loopback peer, so that the peer answers while
// the test's thread is blocked (a window loading, a busy event loop).

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>
#include <utility>
#include <vector>

namespace norva::test {

class PeerThread {
public:
    PeerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }
    // Deletes what make() made, on the peer's thread, then ends the thread.
    ~PeerThread()
    {
        run([this]() {
            for (auto it = m_cleanups.rbegin(); it != m_cleanups.rend(); ++it)
                (*it)();
        });
        m_thread.quit();
        m_thread.wait();
    }
    PeerThread(const PeerThread &) = delete;
    PeerThread &operator=(const PeerThread &) = delete;

    // Runs `work` on the peer's thread and returns when it is done.
    template<typename F>
    void run(F work)
    {
        QMetaObject::invokeMethod(&m_context, std::move(work), Qt::BlockingQueuedConnection);
    }

    // Makes a peer on its thread with `make`; it lives until this thread ends.
    template<typename F>
    auto make(F make)
    {
        decltype(make()) peer = nullptr;
        run([&]() {
            peer = make();
            m_cleanups.emplace_back([peer]() { delete peer; });
        });
        return peer;
    }

private:
    QThread m_thread;
    QObject m_context;
    std::vector<std::function<void()>> m_cleanups;
};

} // namespace norva::test
