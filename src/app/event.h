// A small manual-reset event: posted once a group's header list is ready.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class Event {
  public:
    void post() {
        {
            std::lock_guard<std::mutex> g(m_);
            posted_ = true;
        }
        cv_.notify_all();
    }
    void reset() {
        std::lock_guard<std::mutex> g(m_);
        posted_ = false;
    }
    void wait() {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return posted_; });
    }
    bool poll() {
        std::lock_guard<std::mutex> g(m_);
        return posted_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool posted_ = false;
};
