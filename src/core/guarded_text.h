#pragma once

#include <QString>
#include <mutex>
#include <unordered_map>

// A text that several threads read and write: every access copies under a lock, so a reader never
// sees a half-written value and a worker's failure text survives until the window reads it.
class GuardedText {
public:
    GuardedText() = default;
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    GuardedText& operator=(const QString& text)
    {
        {
            std::lock_guard lock(mutex_);
            text_ = text;
        }
        ownTexts()[this] = text;
        return *this;
    }
    QString get() const
    {
        std::lock_guard lock(mutex_);
        return text_;
    }
    operator QString() const { return get(); }
    // The text the calling thread set last: a failure's own text, whatever another thread has
    // set since (a worker's refused lock, a window's failed read).
    QString own() const
    {
        const auto& mine = ownTexts();
        const auto it = mine.find(this);
        return it == mine.end() ? QString() : it->second;
    }
    bool isEmpty() const { return get().isEmpty(); }
    void clear() { *this = QString(); }

private:
    static std::unordered_map<const GuardedText*, QString>& ownTexts()
    {
        static thread_local std::unordered_map<const GuardedText*, QString> texts;
        return texts;
    }

    mutable std::mutex mutex_;
    QString text_;
};
