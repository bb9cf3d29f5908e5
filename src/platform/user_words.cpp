/*
 * Holds one installed lookup, read with acquire ordering, that puts a numbered English sentence
 * into the user's words.
 */
#include "user_words.h"

#include <atomic>

namespace torvel {

namespace {
std::atomic<WordsLookup> installed{nullptr};
}

void SetWordsLookup(WordsLookup lookup) { installed.store(lookup, std::memory_order_release); }

QString userWords(int number, const QString& english)
{
    const WordsLookup lookup = installed.load(std::memory_order_acquire);
    return lookup ? lookup(number, english) : english;
}

} // namespace torvel
