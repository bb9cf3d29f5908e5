#pragma once

#include <QString>
#include <mutex>

// A text that several threads read and write: every access copies under a lock, so a reader never
// sees a half-written value and a worker's failure text survives until the window reads it.
class GuardedText {
public:
    GuardedText() = default;
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    GuardedText& operator=(const QString& text)
    {
        std::lock_guard lock(mutex_);
        text_ = text;
        return *this;
    }
    QString get() const
    {
        std::lock_guard lock(mutex_);
        return text_;
    }
    operator QString() const { return get(); }
    bool isEmpty() const { return get().isEmpty(); }
    void clear() { *this = QString(); }

private:
    mutable std::mutex mutex_;
    QString text_;
};
