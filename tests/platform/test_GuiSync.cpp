// Calls from a worker run on the GUI thread; a stop request ends the wait
// without the call; the GUI thread can stop and join a worker that waits
// for it; exceptions come back to the worker.
#include "platform/GuiSync.h"
#include "support/Pty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

TEST(GuiSync, CallRunsOnGuiThreadAndWorkerWaitsForIt)
{
    TGuiSync sync;
    std::atomic<bool> done {false};
    bool onGui = false;
    bool result = false;
    std::thread worker([&] {
        result = sync.Synchronize([&] { onGui = TGuiSync::OnGuiThread(); });
        done = true;
    });
    EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(onGui);
}

TEST(GuiSync, OnGuiThreadTheCallRunsAtOnce)
{
    TGuiSync sync;
    int calls = 0;
    EXPECT_TRUE(sync.Synchronize([&] { ++calls; }));
    EXPECT_EQ(calls, 1);
}

TEST(GuiSync, ExceptionOfTheCallReachesTheWorker)
{
    TGuiSync sync;
    std::atomic<bool> done {false};
    std::string caught;
    std::thread worker([&] {
        try {
            sync.Synchronize([] { throw std::runtime_error("boom"); });
        } catch (const std::exception& e) {
            caught = e.what();
        }
        done = true;
    });
    EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(caught, "boom");
}

TEST(GuiSync, StopEndsTheWaitAndTheCallNeverRuns)
{
    // The GUI thread stops and joins the worker without serving its call,
    // as a window does when it is destroyed.
    auto sync = std::make_unique<TGuiSync>();
    std::atomic<bool> ran {false};
    std::atomic<bool> waiting {false};
    bool result = true;
    std::thread worker([&] {
        waiting = true;
        result = sync->Synchronize([&] { ran = true; });
    });
    while (!waiting)
        QThread::msleep(1);
    QThread::msleep(20);
    sync->RequestStop();
    worker.join();
    EXPECT_FALSE(result);
    // The dropped call stays dropped, also after its owner is gone.
    sync.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(GuiSync, AfterStopNoCallIsPostedUntilCleared)
{
    TGuiSync sync;
    sync.RequestStop();
    bool result = true;
    std::thread([&] { result = sync.Synchronize([] {}); }).join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(sync.Sleep(1000));  // returns at once

    sync.ClearStop();
    EXPECT_FALSE(sync.StopRequested());
    EXPECT_TRUE(sync.Sleep(1));
}

TEST(GuiSync, StopEndsASleep)
{
    TGuiSync sync;
    std::atomic<bool> asleep {false};
    bool slept = true;
    std::thread worker([&] {
        asleep = true;
        slept = sync.Sleep(60000);
    });
    while (!asleep)
        QThread::msleep(1);
    QThread::msleep(10);
    QElapsedTimer stopping;
    stopping.start();
    sync.RequestStop();
    worker.join();
    // Far below the 60 s the sleep would take without the stop.
    EXPECT_LT(stopping.elapsed(), 5000);
    EXPECT_FALSE(slept);
}
