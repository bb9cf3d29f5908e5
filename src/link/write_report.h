#pragma once

#include <QString>
#include <QStringList>

// What became of a list of parameters written to the drive one request after the other (the setup
// wizard's write, the tuning window's download) when not every write went through. A write that got
// no whole answer may or may not have been carried out: it is neither taken nor refused.
struct WriteListOutcome {
    QStringList taken;       // the drive confirmed them
    QStringList unanswered;  // sent without a whole answer: the drive may hold them or not
    QStringList notTaken;    // refused by the drive, or never sent
    // The parameter whose write the drive did not answer at all, after which nothing was sent.
    QString stoppedAt;

    int total() const { return int(taken.size() + unanswered.size() + notTaken.size()); }
};

// The lines that tell the user which parameters the drive took and which it did not, for the one box
// that reports the write.
QString WriteListReport(const WriteListOutcome& outcome);
