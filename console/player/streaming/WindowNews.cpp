/*
 * Posts news to the application's event loop behind a flag per round. The flag is read when the
 * news runs, so closing also stops what is already queued.
 */
#include "WindowNews.h"

#include <QCoreApplication>

#include <atomic>

struct WindowNews::Round {
    std::atomic<bool> open{true}; // changed and read on the window's thread
};

Worker::ToWindow WindowNews::open()
{
    close();
    round_ = std::make_shared<Round>();
    // The poster shares the round, so it may outlive this object.
    return [round = round_](std::function<void()> news) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [round, news = std::move(news)] {
                if (round->open.load())
                    news();
            },
            Qt::QueuedConnection);
    };
}

void WindowNews::close()
{
    if (round_)
        round_->open.store(false);
    round_.reset();
}
